#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<BookDataModel> bookOf(int paragraphs)
{
    QList<std::shared_ptr<ParagraphDataModel>> list;
    for (int i = 0; i < paragraphs; ++i) {
        auto paragraph = std::make_shared<ParagraphDataModel>();
        paragraph->bookParagraphIndex = i;
        list.append(paragraph);
    }
    return std::make_shared<BookDataModel>(std::make_shared<BookInfoModel>(), QList<std::shared_ptr<ChapterDataModel>>{},
                                           list);
}

struct Counts {
    int resets = 0;
    int revisions = 0;
};


TEST(ReaderParagraphListModelTest, RowsAreTheParagraphsThenTheEnd)
{
    ReaderParagraphListModel model;
    EXPECT_EQ(model.rowCount(), 0) << "no book draws nothing";
    model.setBookData(bookOf(0));
    EXPECT_EQ(model.rowCount(), 0) << "an empty book draws nothing";

    const auto book = bookOf(3);
    model.setBookData(book);
    ASSERT_EQ(model.rowCount(), 4);
    const auto roles = model.roleNames();
    const int isEnd = roles.key("isEnd");
    const int index = roles.key("paragraphIndex");
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(model.data(model.index(row), isEnd).toBool(), row == 3) << row;
        EXPECT_EQ(model.data(model.index(row), index).toInt(), row) << row;
    }
    // Rows are the tree's own paragraphs, not copies.
    EXPECT_EQ(model.paragraphAt(2), book->paragraphList[2]);
    EXPECT_EQ(model.paragraphAt(3), nullptr);
    EXPECT_EQ(model.paragraphAt(-1), nullptr);
    EXPECT_FALSE(model.data(model.index(4), isEnd).isValid());
}

// A new tree starts the rows over; the same tree, whatever a text filter did to it, keeps the
// rows (and so the list's place) and only makes them read their text again.
TEST(ReaderParagraphListModelTest, OnlyANewTreeStartsTheRowsOver)
{
    ReaderParagraphListModel model;
    Counts counts;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++counts.resets; });
    QObject::connect(&model, &ReaderParagraphListModel::revisionChanged, [&] { ++counts.revisions; });

    const auto book = bookOf(5);
    model.setBookData(book);
    EXPECT_EQ(counts.resets, 1);
    model.setBookData(book);
    EXPECT_EQ(counts.resets, 1) << "the same tree keeps the rows";
    EXPECT_EQ(counts.revisions, 2);

    model.setBookData(bookOf(2));
    EXPECT_EQ(counts.resets, 2);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(ReaderParagraphListModelTest, FollowsTheReaderData)
{
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    ReaderDataViewModel readerData;
    ReaderParagraphListModel model;
    int revisions = 0;
    QObject::connect(&model, &ReaderParagraphListModel::revisionChanged, [&] { ++revisions; });
    model.setReaderData(&readerData);
    EXPECT_EQ(model.readerData(), &readerData);
    EXPECT_EQ(model.rowCount(), 0);
    const int before = revisions;
    readerData.notifyListeners();
    EXPECT_EQ(revisions, before + 1) << "every change of the reader data reaches the rows";

    // Anything else is no reader data.
    QObject other;
    model.setReaderData(&other);
    EXPECT_EQ(model.readerData(), nullptr);
}

// The import's tree service: answers with the tree the test made.
class TreeService : public BaseChangeNotifier, public FileManageInterface {
public:
    std::shared_ptr<BookDataModel> tree;

    QCoro::Task<std::shared_ptr<BookDataModel>> generateBookDataModel(std::shared_ptr<BookInfoModel>) override
    {
        co_return tree;
    }
    void importFileWithSelector(int) override {}
    QCoro::Task<void> importFileWithSelectorAsync(int) override { co_return; }
    void importLocalFile(const QStringList &) override {}
    QCoro::Task<void> deleteFile(QStringList) override { co_return; }
    std::optional<int> importSource() const override { return std::nullopt; }
    void removeImportLeftovers() override {}
    std::optional<QString> documentPath() const override { return std::nullopt; }
};

// A book of `paragraphs` paragraphs, each "广告第N段。", that the reader data opens as it would
// any book.
std::shared_ptr<BookDataModel> advertisedBook(int paragraphs)
{
    QList<QStringList> texts;
    for (int i = 0; i < paragraphs; ++i)
        texts.append({QStringLiteral("广告第%1段。").arg(i)});
    const auto tree = reader_test::makeTextBook({texts});
    tree->bookInfo->localPathList = QStringList{QStringLiteral("/books/texts.txt")};
    return tree;
}

// The rows as the reader page has them: following the real reader data, under a list of rows
// 30 high in a window 300 high.
class ReaderParagraphListModelFilterTest : public testing::Test {
protected:
    static constexpr int kRowHeight = 30;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        registry->init({&files, &readerData});
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++counts.resets; });
        QObject::connect(&model, &ReaderParagraphListModel::revisionChanged, [this] { ++counts.revisions; });

        window.resize(400, 300);
        window.show();
        engine.rootContext()->setContextProperty(QStringLiteral("rows"), &model);
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nListView { width: 400; height: 300; model: rows\n"
                                            "  delegate: Item { width: 400; height: 30 } }"),
                          QUrl());
        list.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(list) << component.errorString().toStdString();
        list->setParentItem(window.contentItem());
    }

    void open(const std::shared_ptr<BookDataModel> &tree)
    {
        files.tree = tree;
        runDetached(readerData.updateBookInfo(tree->bookInfo), QStringLiteral("open failed: "));
        ASSERT_TRUE(test_support::spinUntil([&] { return readerData.getCurrentReadBookData() == tree; }));
        frames();
    }
    void frames()
    {
        for (int i = 0; i < 3; ++i) {
            window.grabWindow();
            QCoreApplication::processEvents();
        }
    }
    qreal place() const { return list->property("contentY").toReal(); }
    // The row at the list's top.
    int topRow() const
    {
        int row = -1;
        QMetaObject::invokeMethod(list.get(), "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, place() + 1));
        return row;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    TreeService files;
    ReaderDataViewModel readerData;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    ReaderParagraphListModel model;
    Counts counts;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;
};

// A filter added or taken away changes what the rows read, not which rows there are: through the
// reader data's change and the page's own refresh, the rows stay, and so does the list's place.
TEST_F(ReaderParagraphListModelFilterTest, AFilterKeepsTheRowsAndTheListsPlace)
{
    const auto tree = advertisedBook(100);
    open(tree);
    model.setReaderData(&readerData);
    ASSERT_EQ(model.rowCount(), 101);
    list->setProperty("contentY", 40 * kRowHeight);
    frames();
    ASSERT_EQ(topRow(), 40);
    const qreal before = place();

    struct Case {
        const char *what;
        QList<FilterTextModel> entries;
        QString shown; // paragraph 40's text afterwards
    };
    const QList<Case> cases = {
        {"a filter added", {FilterTextModel{QStringLiteral("广告"), false}}, QStringLiteral("第40段。")},
        {"the filter taken away", {}, QStringLiteral("广告第40段。")},
    };
    int version = readerData.filterVersion();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        counts = {};
        tree->bookInfo->filterTextList = c.entries;
        // As the reader asks for the paragraphs it shows; then the page refreshes its rows on
        // the reader view model's change.
        readerData.updateFilterParagraphData({tree->paragraphList[40]}, true);
        model.refresh();
        frames();
        ASSERT_EQ(readerData.filterVersion(), ++version);
        ASSERT_EQ(tree->paragraphList[40]->sentenceList.first().content(), c.shown) << "the filter did not run";

        EXPECT_EQ(counts.resets, 0) << "the rows started over";
        EXPECT_GE(counts.revisions, 2) << "the rows were not told to read their text again";
        ASSERT_EQ(model.rowCount(), 101);
        for (int row = 0; row < 100; ++row)
            ASSERT_EQ(model.paragraphAt(row), tree->paragraphList[row]) << row;
        EXPECT_EQ(place(), before) << "the list left the reader's place";
        EXPECT_EQ(topRow(), 40);
    }

    // Another book is other rows: they start over, at its start. (Another record of the same
    // book is that book divided anew, whose rows go first.)
    const auto other = advertisedBook(50);
    other->bookInfo->name = QStringLiteral("other.txt");
    other->bookInfo->localPathList = QStringList{QStringLiteral("/books/other.txt")};
    counts = {};
    open(other);
    EXPECT_EQ(counts.resets, 1);
    EXPECT_EQ(model.rowCount(), 51);
    EXPECT_EQ(model.paragraphAt(0), other->paragraphList[0]);
    EXPECT_EQ(topRow(), 0);
}

} // namespace
