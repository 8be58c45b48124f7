#include "WidgetViewHost.h"

#include "Screenshots.h"

#include "base/widget/MenuAlert.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QFile>
#include <QQmlContext>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

class ChapterRecorder : public BaseChangeNotifier, public ChapterViewModelEvent {
public:
    QStringList events;
    void onBookInfoUpdate(Book book) override { record("update", book); }
    void onChapterChanged(Book book) override { record("chapter", book); }
    void onUserCustomBookName(Book book) override { record("rename", book); }

private:
    void record(const char *what, const Book &book)
    {
        events.append(QString::fromLatin1(what) + ":" + (book ? book->name.value_or("?") : QStringLiteral("none"))
                      + ":" + (book ? QString::number(book->chapterIndex.value_or(-1)) : QString()));
    }
};

QString chapterFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules/chapter"));
}

// The panel over a real book list in a temporary folder: a.txt (current, two chapters) and b.txt
// (three chapters).
class ChapterPanelViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        storeBook(QStringLiteral("a.txt"), 2);
        storeBook(QStringLiteral("b.txt"), 3);
        Preferences::instance().setStringList(QStringLiteral("kBookListKey"),
                                              {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        viewModel = std::make_unique<ChapterViewModel>();
        delegator = BusinessDelegator::create();
        delegator->init({viewModel.get(), &recorder});
        settle();
        ASSERT_TRUE(viewModel->loaded());

        host.engine.rootContext()->setContextProperty(QStringLiteral("chapterViewModel"), viewModel.get());
        const QString url = QUrl::fromLocalFile(chapterFolder() + QStringLiteral("/ChapterWidget.qml")).toString();
        ASSERT_TRUE(host.load(QByteArrayLiteral("Loader { objectName: \"panelLoader\"; width: 300; height: 600\n"
                                                "Component.onCompleted: setSource(\"")
                              + url.toUtf8()
                              + QByteArrayLiteral("\", { viewModel: chapterViewModel }) }")));
        panel = host.find("panelLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(panel, nullptr);
        panel->setProperty("dialogLayer", QVariant::fromValue(host.find("overlay")));
        settle();
    }
    void TearDown() override
    {
        if (MenuAlert::instance().isDialogShowing())
            showMenuAlert(panel, {}, {}, {});
    }

    void storeBook(const QString &name, int chapters)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        file.close();
        BookInfoModel::ChapterList list;
        for (int i = 0; i < chapters; ++i) {
            auto chapter = std::make_shared<ChapterInfoModel>();
            chapter->index = i;
            chapter->name = QStringLiteral("%1-c%2").arg(name.left(1)).arg(i);
            list.append(chapter);
        }
        BookInfoModel book(BookInfoModel::Init{
            .name = name, .localPathList = QStringList{path}, .chapterList = list, .chapterIndex = 0});
        Preferences::instance().setString("kBookInfoModelPrefixKey-" + name, QString::fromUtf8(book.toJsonText()));
    }

    // Timers due, events, and the frames that lay the list out, as the running app draws them.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            time.runDue();
            QCoreApplication::processEvents();
            if (panel)
                host.window.grabWindow();
        }
    }

    QQuickItem *row(const char *name) { return host.find(name, panel); }
    QString textOf(const char *rowName, const char *child)
    {
        QQuickItem *item = row(rowName);
        QQuickItem *text = item ? host.find(child, item) : nullptr;
        return text ? text->property("text").toString() : QStringLiteral("<missing>");
    }
    // Which fold image a book row shows.
    QString foldOf(const char *rowName)
    {
        QQuickItem *item = row(rowName);
        QQuickItem *icon = item ? host.find("foldIcon", item) : nullptr;
        return icon ? QFileInfo(icon->property("source").toString()).fileName() : QStringLiteral("<missing>");
    }
    int rowCount() { return host.find("chapterList", panel)->property("count").toInt(); }

    void clickRow(const char *name, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *item = row(name);
        ASSERT_NE(item, nullptr) << name;
        host.click(host.centreOf(item), button);
        settle();
    }

    void doubleClickRow(const char *name)
    {
        QQuickItem *item = row(name);
        ASSERT_NE(item, nullptr) << name;
        const QPointF at = host.centreOf(item);
        // Far beyond the host's own clock, and close together.
        ulong stamp = 100000000;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, host.window.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(stamp += 20);
            QGuiApplication::sendEvent(&host.window, &event);
        }
        settle();
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    ChapterRecorder recorder;
    std::shared_ptr<BusinessDelegator> delegator;
    std::unique_ptr<ChapterViewModel> viewModel;
    WidgetViewHost host;
    QQuickItem *panel = nullptr;
};

TEST_F(ChapterPanelViewTest, ShowsTheCurrentBookUnfoldedWithItsCurrentChapterMarked)
{
    ASSERT_EQ(rowCount(), 4);
    host.expectImagesLoaded(panel, {"chapter_import_button.png", "chapter_book_unfold.png", "chapter_book_fold.png",
                                     "chapter_book_delete.png"});
    screenshots::save(host.window, QStringLiteral("chapter_panel.png"));
    EXPECT_EQ(textOf("bookRow0", "bookName"), QStringLiteral("a"));
    EXPECT_EQ(textOf("bookRow0", "bookProgress"), QStringLiteral("0.0%"));
    EXPECT_EQ(foldOf("bookRow0"), QStringLiteral("chapter_book_unfold.png"));
    EXPECT_EQ(textOf("chapterRow1", "chapterName"), QStringLiteral("a-c0"));
    EXPECT_EQ(foldOf("bookRow3"), QStringLiteral("chapter_book_fold.png"));
    QQuickItem *current = host.find("chapterName", row("chapterRow1"));
    QQuickItem *other = host.find("chapterName", row("chapterRow2"));
    ASSERT_TRUE(current && other);
    EXPECT_EQ(current->property("color").value<QColor>(), QColor(QStringLiteral("#00B86F")));
    EXPECT_NE(other->property("color").value<QColor>(), QColor(QStringLiteral("#00B86F")));
}

TEST_F(ChapterPanelViewTest, AClickOnABookRowFoldsAndUnfoldsIt)
{
    clickRow("bookRow0");
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(foldOf("bookRow0"), QStringLiteral("chapter_book_fold.png"));
    EXPECT_TRUE(viewModel->unfoldBookList().isEmpty());

    clickRow("bookRow1");
    ASSERT_EQ(rowCount(), 5);
    EXPECT_EQ(foldOf("bookRow1"), QStringLiteral("chapter_book_unfold.png"));
    EXPECT_EQ(textOf("chapterRow4", "chapterName"), QStringLiteral("b-c2"));

    // A click on a chapter row changes nothing.
    clickRow("chapterRow2");
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, QStringLiteral("a.txt"));
}

TEST_F(ChapterPanelViewTest, ADoubleClickOnAChapterOpensIt)
{
    clickRow("bookRow3");
    ASSERT_EQ(rowCount(), 7);
    // b.txt's second chapter.
    doubleClickRow("chapterRow5");
    ASSERT_TRUE(viewModel->currentReadBookInfo());
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, QStringLiteral("b.txt"));
    EXPECT_EQ(viewModel->currentReadBookInfo()->chapterIndex, 1);
    EXPECT_TRUE(recorder.events.contains(QStringLiteral("chapter:b.txt:1"))) << recorder.events.join(' ').toStdString();
    QQuickItem *marked = host.find("chapterName", row("chapterRow5"));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->property("color").value<QColor>(), QColor(QStringLiteral("#00B86F")));
}

TEST_F(ChapterPanelViewTest, ADoubleClickOnABookRowOpensNothing)
{
    doubleClickRow("bookRow3");
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, QStringLiteral("a.txt"));
    EXPECT_FALSE(recorder.events.join(' ').contains(QStringLiteral("chapter:")));
}

// The button shown under the pointer stays while the book is read on (every sentence and scroll
// step tells the panel), and its click opens the book without folding or unfolding the row.
TEST_F(ChapterPanelViewTest, TheFirstClickOnContinueOpensTheBook)
{
    QQuickItem *item = row("bookRow3");
    ASSERT_NE(item, nullptr);
    host.mouse(QEvent::MouseMove, host.centreOf(item), Qt::NoButton, Qt::NoButton);
    settle();
    QQuickItem *button = host.find("continueButton", item);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    const QPointF at = host.centreOf(button);
    viewModel->currentReadBookInfo()->progress = 0.5;
    viewModel->onReadProgressChanged(viewModel->currentReadBookInfo().get());
    settle();
    host.click(at);
    settle();
    ASSERT_TRUE(viewModel->currentReadBookInfo());
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, QStringLiteral("b.txt"));
    EXPECT_EQ(viewModel->unfoldBookList(), QStringList({QStringLiteral("a.txt")}));
    EXPECT_EQ(rowCount(), 4);
    EXPECT_TRUE(recorder.events.contains(QStringLiteral("update:b.txt:0"))) << recorder.events.join(' ').toStdString();
}

TEST_F(ChapterPanelViewTest, TheRightClickMenuLeavesOutContinueForTheCurrentBook)
{
    clickRow("bookRow0", Qt::RightButton);
    QQuickItem *menu = host.find("menuAlert");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(host.find("menuItem3", menu), nullptr);
    EXPECT_EQ(host.find("menuItem4", menu), nullptr);
}

TEST_F(ChapterPanelViewTest, ContinueFromTheMenuSwitchesToThatBook)
{
    clickRow("bookRow3", Qt::RightButton);
    QQuickItem *menu = host.find("menuAlert");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(host.find("menuItem4", menu), nullptr);
    // Over the whole page, not inside the row it was opened from, under the rows that follow.
    EXPECT_EQ(host.find("menuAlert", panel), nullptr);
    // "修改书名", "继续阅读", ...
    host.click(host.centreOf(host.find("menuItem1", menu)));
    time.advance(MenuAlert::kItemCallbackDelayMs);
    settle();
    ASSERT_TRUE(viewModel->currentReadBookInfo());
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, QStringLiteral("b.txt"));
}

TEST_F(ChapterPanelViewTest, RenameFromTheMenuOpensTheEditDialogWithTheShownName)
{
    clickRow("bookRow3", Qt::RightButton);
    QQuickItem *menu = host.find("menuAlert");
    ASSERT_NE(menu, nullptr);
    host.click(host.centreOf(host.find("menuItem0", menu)));
    time.advance(MenuAlert::kItemCallbackDelayMs);
    settle();
    QQuickItem *dialog = host.find("editDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("修改书名"));
    EXPECT_EQ(dialog->property("initialText").toString(), QStringLiteral("b"));
    EXPECT_EQ(dialog->property("maxLength").toInt(), 20);
    dialog->setProperty("editedText", QStringLiteral("新名"));
    host.click(host.centreOf(host.find("editConfirm", dialog)));
    settle();
    WidgetViewHost::flush();
    EXPECT_EQ(textOf("bookRow3", "bookName"), QStringLiteral("新名"));
    EXPECT_EQ(host.find("editDialog"), nullptr);
}

TEST_F(ChapterPanelViewTest, DeleteFromTheMenuAsksFirstAndRemovesTheBookOnConfirm)
{
    clickRow("bookRow3", Qt::RightButton);
    QQuickItem *menu = host.find("menuAlert");
    ASSERT_NE(menu, nullptr);
    host.click(host.centreOf(host.find("menuItem4", menu)));
    time.advance(MenuAlert::kItemCallbackDelayMs);
    settle();
    QQuickItem *alert = host.find("alertDialog");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->property("title").toString(), QStringLiteral("确定删除书籍?"));
    EXPECT_EQ(alert->property("content").toString(), QStringLiteral("将删除书本《b》及其阅读信息, 此操作不可撤销"));
    host.click(host.centreOf(host.find("alertConfirm", alert)));
    settle();
    WidgetViewHost::flush();
    EXPECT_EQ(viewModel->bookList(), QStringList({QStringLiteral("a.txt")}));
    EXPECT_EQ(rowCount(), 3);
}

// The list tells the view model which rows are on screen; opening the panel brings the current
// chapter back into view without scrolling past the list's ends.
TEST_F(ChapterPanelViewTest, OpeningThePanelRevealsTheCurrentChapter)
{
    clickRow("bookRow3");
    ASSERT_EQ(rowCount(), 7);
    // Room for about two rows under the title.
    host.find("panelLoader")->setHeight(130);
    QQuickItem *list = host.find("chapterList", panel);
    const auto frames = [this] {
        for (int i = 0; i < 3; ++i) {
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    };
    const auto shownRows = [this] {
        QList<int> rows;
        for (const ItemPosition &position : viewModel->itemPositionsListener()->itemPositions())
            rows.append(position.index);
        return rows;
    };
    EXPECT_TRUE(viewModel->listScrollController()->hasClients());
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    frames();
    ASSERT_FALSE(shownRows().isEmpty());
    ASSERT_FALSE(shownRows().contains(1)) << testing::PrintToString(shownRows());

    viewModel->showStatusChanged(0, true);
    time.advance(30);
    frames();
    EXPECT_TRUE(shownRows().contains(1)) << testing::PrintToString(shownRows());
    // Placed near the bottom would leave blank space above the first row: the list stops at its top.
    EXPECT_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble());
}

// Opening the panel shows the current chapter whole, also when it was cut by the list's bottom
// edge or lay far below it.
TEST_F(ChapterPanelViewTest, OpeningThePanelShowsTheCurrentChapterWhole)
{
    storeBook(QStringLiteral("a.txt"), 60);
    viewModel = std::make_unique<ChapterViewModel>();
    delegator = BusinessDelegator::create();
    delegator->init({viewModel.get(), &recorder});
    settle();
    viewModel->currentReadBookInfo()->chapterIndex = 40;
    panel->setProperty("viewModel", QVariant::fromValue(static_cast<QObject *>(viewModel.get())));
    host.find("panelLoader")->setHeight(400);
    QQuickItem *list = host.find("chapterList", panel);
    ASSERT_NE(list, nullptr);
    const auto frames = [this] {
        for (int i = 0; i < 3; ++i) {
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    };
    frames();
    ASSERT_EQ(rowCount(), 62);
    // Book row 44 px, chapter rows 34 px: the current chapter, row 41, starts 1404 px down.
    struct Case {
        const char *what;
        double rowTopInList;
    };
    for (const Case &c : {Case{"cut by the bottom edge", list->height() - 10}, Case{"far below", 5 * list->height()},
                          Case{"above the top", -200}}) {
        list->setProperty("contentY", 44 + 40 * 34 - c.rowTopInList);
        frames();
        viewModel->showStatusChanged(0, true);
        time.advance(30);
        frames();
        const QList<ItemPosition> &positions = viewModel->itemPositionsListener()->itemPositions();
        const auto found = std::find_if(positions.begin(), positions.end(),
                                        [](const ItemPosition &p) { return p.index == 41; });
        ASSERT_NE(found, positions.end()) << c.what;
        EXPECT_GE(found->itemLeadingEdge, 0) << c.what;
        EXPECT_LE(found->itemTrailingEdge, 1) << c.what;
        // Near the bottom, as the reveal places it.
        EXPECT_GT(found->itemLeadingEdge, 0.8) << c.what;
    }
}

} // namespace
