#include "BookTestSupport.h"
#include "WidgetViewHost.h"

#include "base/widget/ItemPositionsListener.h"
#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"
#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/VirtualTimeSource.h"

#include "Screenshots.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

// The book list as far as an import needs it: it keeps what the import finishes.
class BookListStandIn : public BaseChangeNotifier, public FileManageEvent, public ChapterViewModelInterface {
    Q_OBJECT

public:
    void convertBookFinished(std::shared_ptr<BookInfoModel> book) override { finished.push_back(book); }
    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override {}
    void syncCurrentBookInfoThrottle() override {}
    QStringList bookList() const override { return {}; }

    std::vector<std::shared_ptr<BookInfoModel>> finished;
};

QString readerViewFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/reader/view"));
}

QCoro::Task<bool> open(ReaderDataViewModel *readerData, std::shared_ptr<BookInfoModel> book)
{
    QCoro::Task<void> updating = readerData->updateBookInfo(std::move(book));
    co_await std::move(updating);
    co_return true;
}

// The real GBK fixture book imported, opened at a saved chapter and paragraph by the real
// reader view models, with one sentence being spoken; the picture goes to the build folder.
class ReaderScreenshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        source = book_test::fixture("books/hongloumeng_gbk.txt");
        if (source.isEmpty())
            GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
        ASSERT_TRUE(temp.isValid());
        ReaderViewQmlTypes::registerTypes();
        ThemeQmlTypes::registerTypes();
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        AppProviders::declare<AppearanceViewModel>([] { return new AppearanceViewModel(); });
        AppProviders::declare<ReaderDataViewModel>([] { return new ReaderDataViewModel(); });
        AppProviders::declare<ReaderProgressViewModel>([] { return new ReaderProgressViewModel(); });
        AppProviders::declare<ReaderViewModel>([] { return new ReaderViewModel(); });
        theme = AppProviders::lookup<AppThemeViewModel>();
        appearance = AppProviders::lookup<AppearanceViewModel>();
        readerData = AppProviders::lookup<ReaderDataViewModel>();
        reader = AppProviders::lookup<ReaderViewModel>();
        QDir(temp.path()).mkpath(QStringLiteral("docs"));
        files.setDocumentPath(temp.filePath(QStringLiteral("docs")));
        files.setToast([this](const QString &text) { toasts.append(text); });
        registry->init({&books, &files, theme, appearance, AppProviders::lookup<ReaderProgressViewModel>(), readerData,
                        reader});
        // The appearance loads its settings a moment after it is made.
        time.advance(200);
    }

    void frames(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            time.advance(60);
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    }

    VirtualTimeSource time{0};
    WidgetViewHost host;
    QTemporaryDir temp;
    QString source;
    BookListStandIn books;
    FileManageViewModel files;
    QStringList toasts;
    AppThemeViewModel *theme = nullptr;
    AppearanceViewModel *appearance = nullptr;
    ReaderDataViewModel *readerData = nullptr;
    ReaderViewModel *reader = nullptr;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
};

TEST_F(ReaderScreenshotTest, TheBookOpensAtItsSavedParagraphWithTheSpokenSentenceMarked)
{
    const QString copy = temp.filePath(QStringLiteral("红楼梦.txt"));
    ASSERT_TRUE(QFile::copy(source, copy));
    files.importLocalFile({copy});
    ASSERT_TRUE(test_support::spinUntil([&] { return !books.finished.empty() || !toasts.isEmpty(); }, 60000));
    ASSERT_TRUE(toasts.isEmpty()) << toasts.join(' ').toStdString();
    const std::shared_ptr<BookInfoModel> book = books.finished.front();
    ASSERT_TRUE(book && book->chapterList && book->chapterList->size() > 5);
    book->chapterIndex = 2;
    book->paragraphIndex = 4;

    host.engine.rootContext()->setContextProperty(QStringLiteral("readerVm"), reader);
    host.engine.rootContext()->setContextProperty(QStringLiteral("readerDataVm"), readerData);
    host.engine.rootContext()->setContextProperty(QStringLiteral("appearanceVm"), appearance);
    const QString url = QUrl::fromLocalFile(readerViewFolder() + QStringLiteral("/ReaderWidget.qml")).toString();
    ASSERT_TRUE(host.load(QByteArrayLiteral("Rectangle { anchors.fill: parent; color: appearanceVm.currentBgColor }\n"
                                            "Loader { objectName: \"readerLoader\"; anchors.fill: parent\n"
                                            "  Component.onCompleted: setSource(\"")
                          + url.toUtf8()
                          + QByteArrayLiteral("\", { viewModel: readerVm, readerData: readerDataVm,"
                                              " appearance: appearanceVm }) }")));

    ASSERT_TRUE(book_test::await(open(readerData, book)));
    const std::shared_ptr<BookDataModel> tree = readerData->getCurrentReadBookData();
    ASSERT_TRUE(tree && !tree->paragraphList.isEmpty()) << "the reader data built no text tree";
    frames(10);

    const std::shared_ptr<ParagraphDataModel> saved = tree->currentParagraphData();
    ASSERT_NE(saved, nullptr);
    ASSERT_FALSE(saved->sentenceList.isEmpty());
    const SentenceDataModel &spoken = saved->sentenceList.first();
    reader->onSpeakingSentenceChanged({spoken.originContent().toString()}, {spoken});
    frames(5);

    // The saved paragraph is the first on the page, and its sentence is marked there.
    const QList<ItemPosition> &positions = reader->itemPositionsListener(0)->itemPositions();
    ASSERT_FALSE(positions.isEmpty()) << "the page reported nothing";
    EXPECT_EQ(positions.first().index, saved->bookParagraphIndex);
    EXPECT_NEAR(positions.first().itemLeadingEdge, 0, 0.01);
    QQuickItem *list = host.find("readerList0");
    ASSERT_NE(list, nullptr);
    QQuickItem *row = host.find(QByteArray("readerRow" + QByteArray::number(saved->bookParagraphIndex)).constData(),
                                list);
    ASSERT_NE(row, nullptr);
    auto *paragraph = host.find<ReaderParagraphItem>("readerParagraph", row);
    ASSERT_NE(paragraph, nullptr);
    EXPECT_FALSE(paragraph->highlightRanges().isEmpty());

    screenshots::save(host.window, QStringLiteral("reader_hongloumeng_saved_position.png"));

    // Every theme keeps the page where it was and marks the sentence in its own way.
    const QColor lightBackground = appearance->currentBgColor();
    for (int style = 0; style < AppThemeStyles::kCount; ++style) {
        SCOPED_TRACE(style);
        theme->setAppThemeStyle(static_cast<AppThemeStyle>(style));
        time.advance(AppThemeViewModel::kCatchUpMs);
        frames(5);
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_EQ(reader->itemPositionsListener(0)->itemPositions().first().index, saved->bookParagraphIndex);
        EXPECT_EQ(paragraph->dark(), static_cast<AppThemeStyle>(style) == AppThemeStyle::dark);
        EXPECT_FALSE(paragraph->highlightRanges().isEmpty());
        if (static_cast<AppThemeStyle>(style) == AppThemeStyle::dark) {
            EXPECT_NE(appearance->currentBgColor(), lightBackground);
        }
        screenshots::save(host.window, QStringLiteral("reader_hongloumeng_theme%1.png").arg(style));
    }
}

} // namespace

#include "ReaderScreenshotTest.moc"
