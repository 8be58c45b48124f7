/*
 * Tests of the right sidebar's QML widget and the chapter and search title-bar buttons, loaded
 * through three Loaders into a WidgetViewHost, over real RightSidebarViewModel, ChapterViewModel
 * and SearchViewModel objects registered with a BusinessDelegator. Time is virtual: settle()
 * advances a VirtualTimeSource and pumps the event loop, and frames() also grabs the window so
 * list views lay out their rows. Each test clicks a button or calls showOrHide on the sidebar view
 * model. It then checks the shown page index, the panel's implicitWidth as it animates between 0
 * and 222, the button images, log lines and EventTrackService dots.
 */
#include "SearchTestSupport.h"
#include "TestSupport.h"
#include "Screenshots.h"
#include "WidgetViewHost.h"

#include "base/track/EventTrackService.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "business/home/main/modules/search/SearchViewModel.h"
#include "business/index/Index.h"
#include "framework/utils/Workers.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QFile>
#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

using namespace search_test;

// Built from __FILE__, so the QML is loaded from the source tree relative to this test file;
// moving this file or the modules folder breaks every load below.
QString modulesFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/business/home/main/modules"));
}

// The sidebar view and the chapter panel's title-bar button over the real view models; the
// reader behind the search is a stand-in.
class SidebarViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears tracking dots so the dotList checks at the end of a test see only that test's
        // clicks.
        EventTrackService::resetForTests();
        chapters = std::make_unique<ChapterViewModel>();
        search = std::make_unique<SearchViewModel>();
        // Registers the sidebar, both view models and the reader fakes with one delegator before
        // any QML exists; settle() then lets queued startup work run.
        BusinessDelegator::create()->init({&sidebar, search.get(), chapters.get(), &readerData, &reader});
        settle();

        // These names must be in the root context before load, because each Loader's
        // Component.onCompleted reads them when it calls setSource.
        host.engine.rootContext()->setContextProperty(QStringLiteral("sidebarViewModel"), &sidebar);
        host.engine.rootContext()->setContextProperty(QStringLiteral("chapterViewModel"), chapters.get());
        host.engine.rootContext()->setContextProperty(QStringLiteral("searchViewModel"), search.get());
        const QString sidebarUrl = QUrl::fromLocalFile(modulesFolder() + "/rightSidebar/RightSidebarWidget.qml").toString();
        const QString buttonUrl = QUrl::fromLocalFile(modulesFolder() + "/chapter/ChapterButtonWidget.qml").toString();
        const QString searchButtonUrl = QUrl::fromLocalFile(modulesFolder() + "/search/SearchButtonWidget.qml").toString();
        // Chapter button at (20, 10), search button at (60, 10), sidebar anchored to the right
        // edge at y 40 and 560 high; each setSource passes an initial property map that hands the
        // widget its view models, and the sidebar gets shortcutViewModel as null.
        ASSERT_TRUE(host.load(
            "Loader { objectName: \"buttonLoader\"; x: 20; y: 10\n"
            "  Component.onCompleted: setSource(\"" + buttonUrl.toUtf8() + "\", "
            "  { viewModel: chapterViewModel, sidebarViewModel: sidebarViewModel }) }\n"
            "Loader { objectName: \"searchButtonLoader\"; x: 60; y: 10\n"
            "  Component.onCompleted: setSource(\"" + searchButtonUrl.toUtf8() + "\", "
            "  { viewModel: searchViewModel, sidebarViewModel: sidebarViewModel }) }\n"
            "Loader { objectName: \"sidebarLoader\"; anchors.right: parent.right; y: 40; height: 560\n"
            "  Component.onCompleted: setSource(\"" + sidebarUrl.toUtf8() + "\", "
            "  { viewModel: sidebarViewModel, chapterViewModel: chapterViewModel, searchViewModel: searchViewModel,"
            "    shortcutViewModel: null }) }"));
        // A Loader's item stays null if its QML failed to load, which the asserts below turn into
        // a clear failure.
        button = host.find("buttonLoader")->property("item").value<QQuickItem *>();
        panel = host.find("sidebarLoader")->property("item").value<QQuickItem *>();
        searchButton = host.find("searchButtonLoader")->property("item").value<QQuickItem *>();
        ASSERT_NE(searchButton, nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(panel, nullptr);
        settle();
    }
    void TearDown() override
    {
        // Lets pooled background work finish before the fixture's view models are destroyed, then
        // clears tracking again.
        Index::workerPool().waitForIdle();
        EventTrackService::resetForTests();
    }

    // Virtual time moves once by `ms`, then five rounds of due timers and queued events let chains
    // a few steps deep finish; with `ms` 0 only work already due runs.
    void settle(qint64 ms = 0)
    {
        time.advance(ms);
        for (int i = 0; i < 5; ++i) {
            time.runDue();
            QCoreApplication::processEvents();
        }
    }
    // Virtual time on by `ms`, then the frames that lay the lists out, as the running app draws them.
    void frames(qint64 ms = 0)
    {
        settle(ms);
        for (int i = 0; i < 3; ++i) {
            // Rendering the scene makes the ListViews create and place their delegates, which
            // events alone do not.
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    }
    // The chapter page over a stored book of `count` chapters read at chapter `current`.
    void readLongBook(int count, int current)
    {
        // A 4-byte file is written so the book's local path exists on disk.
        const QString name = QStringLiteral("长书.txt");
        const QString path = booksDir.filePath(name);
        ASSERT_TRUE(booksDir.isValid());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("text") == 4);
        file.close();
        BookInfoModel::ChapterList list;
        // Chapter i gets index i and the name 第i章, so count 300 gives rows 第0章 through 第299章.
        for (int i = 0; i < count; ++i) {
            auto chapter = std::make_shared<ChapterInfoModel>();
            chapter->index = i;
            chapter->name = QStringLiteral("第%1章").arg(i);
            list.append(chapter);
        }
        const BookInfoModel book(BookInfoModel::Init{
            .name = name, .localPathList = QStringList{path}, .chapterList = list, .chapterIndex = current});
        // Stores the book as JSON under its prefixed key, then makes it the only listed book and
        // the current one, which a new ChapterViewModel reads when built.
        Preferences::instance().setString("kBookInfoModelPrefixKey-" + name, QString::fromUtf8(book.toJsonText()));
        Preferences::instance().setStringList(QStringLiteral("kBookListKey"), {name});
        Preferences::instance().setString(QStringLiteral("kCurrentReadBookKey"), name);
        auto loaded = std::make_unique<ChapterViewModel>();
        // Registers the new model in place of the one made in SetUp.
        BusinessDelegator::create()->init({&sidebar, search.get(), loaded.get(), &readerData, &reader});
        const QVariant shown = QVariant::fromValue(static_cast<QObject *>(loaded.get()));
        // The widgets received the old model when loaded, so both are repointed by property before
        // the old model is destroyed by the move below.
        panel->setProperty("chapterViewModel", shown);
        button->setProperty("viewModel", shown);
        chapters = std::move(loaded);
        frames();
        // Fails the calling test, through ASSERT_NO_FATAL_FAILURE, if the new model did not load
        // the stored book.
        ASSERT_TRUE(chapters->loaded());
    }
    // Where row `index` of the chapter list lies, or why it is not wholly in view.
    QString rowInView(int index)
    {
        // ListView.itemAtIndex returns null for a delegate that is not instantiated, which counts
        // as not built.
        QQuickItem *list = host.find("chapterList", panel);
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        if (!row || !row->isVisible())
            return QStringLiteral("row %1 not built, the list at %2").arg(index).arg(list->property("contentY").toDouble());
        // The row's top relative to the viewport: row y minus contentY; e.g. y 5600 with contentY
        // 5400 gives 200, and a 40-high row then ends at 240, in view in a 500-high list.
        const double top = row->y() - list->property("contentY").toDouble();
        if (top < 0 || top + row->height() > list->height())
            return QStringLiteral("row %1 at %2 of a list %3 high").arg(index).arg(top).arg(list->height());
        return QStringLiteral("in view");
    }
    // Path of the chapter button's image; tests compare its ending, _nor or _sel.
    QString buttonImage() { return host.find("chapterButtonImage", button)->property("source").toString(); }
    // Index of the sidebar's page: 0 chapters, 1 settings, 2 search, as the tests use them.
    int shownPage() { return host.find("rightSidebarPages", panel)->property("currentIndex").toInt(); }
    // Only visible, non-empty snippet texts, so empty or hidden delegates do not shift the order.
    QStringList snippets()
    {
        QStringList texts;
        for (QQuickItem *item : host.findAll("searchResultSnippet", panel))
            if (item->isVisible() && !item->property("text").toString().isEmpty())
                texts << item->property("text").toString();
        return texts;
    }

    // Holds the stored book's file and is deleted with the fixture.
    QTemporaryDir booksDir;
    VirtualTimeSource time;
    WidgetViewHost host;
    RightSidebarViewModel sidebar;
    FakeReaderData readerData;
    FakeReader reader;
    // Kept as a pointer so readLongBook can swap in a model that read the stored book.
    std::unique_ptr<ChapterViewModel> chapters;
    std::unique_ptr<SearchViewModel> search;
    QQuickItem *button = nullptr;
    QQuickItem *panel = nullptr;
    QQuickItem *searchButton = nullptr;
};

// Three clicks on the chapter button and one showOrHide(2): open, switch page, switch back, close.
TEST_F(SidebarViewTest, TheChapterButtonTogglesTheChapterPage)
{
    // Collapsed from the start, with the chapter page already built.
    EXPECT_EQ(panel->implicitWidth(), 0);
    // Page 0 is current and built while the panel is still 0 wide.
    EXPECT_EQ(shownPage(), 0);
    EXPECT_NE(host.find("chapterWidget", panel), nullptr);
    EXPECT_TRUE(buttonImage().endsWith("assets/images/chapter_nor.png"));

    // The shown index and the _sel image change at once; the width follows by animation.
    host.click(host.centreOf(button));
    settle();
    EXPECT_EQ(sidebar.shownIndex(), 0);
    EXPECT_TRUE(buttonImage().endsWith("assets/images/chapter_sel.png"));
    // Mid-animation at 125 ms the width lies strictly between 0 and 222, and by 325 ms it has
    // reached 222.
    settle(125);
    EXPECT_GT(panel->implicitWidth(), 0);
    EXPECT_LT(panel->implicitWidth(), 222);
    settle(200);
    EXPECT_EQ(panel->implicitWidth(), 222);

    // Another page: the button goes back to normal; the panel stays open.
    sidebar.showOrHide(2);
    settle(300);
    EXPECT_EQ(shownPage(), 2);
    EXPECT_TRUE(buttonImage().endsWith("assets/images/chapter_nor.png"));
    EXPECT_EQ(panel->implicitWidth(), 222);

    // While another page is shown, the click switches to chapters instead of closing; the next
    // click closes.
    host.click(host.centreOf(button));
    settle();
    EXPECT_EQ(shownPage(), 0);
    host.click(host.centreOf(button));
    settle();
    EXPECT_EQ(sidebar.shownIndex(), -1);
    // The page closing stays drawn while the panel shrinks.
    EXPECT_EQ(shownPage(), 0);
    settle(300);
    EXPECT_EQ(panel->implicitWidth(), 0);

    // Collects every param value of click_bookself dots; the clicks give 1 (open), 1 (switch from
    // search) and 0 (close), and showOrHide adds none.
    QStringList evs;
    for (const DotModel &dot : EventTrackService::instance().dotList)
        if (dot.ea == "click_bookself")
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                evs << value.toString();
    EXPECT_EQ(evs, (QStringList{"1", "1", "0"}));
}

// The book list closes its own page after an import, and only its own.
TEST_F(SidebarViewTest, AnImportClosesTheChapterPageOnly)
{
    // A converted book with a single chapter 正文, as an import delivers.
    auto imported = [](const QString &name) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = 0;
        chapter->name = QStringLiteral("正文");
        return std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = name, .chapterList = BookInfoModel::ChapterList{chapter}, .chapterIndex = 0});
    };
    sidebar.showOrHide(0);
    settle(300);
    // The import closes the chapter page, yet lastShowIndex still remembers page 0.
    chapters->convertBookFinished(imported(QStringLiteral("一.txt")));
    settle();
    EXPECT_EQ(sidebar.shownIndex(), -1);
    EXPECT_EQ(sidebar.lastShowIndex(), 0);

    // With the search page shown, the same import leaves the panel open on page 2.
    sidebar.showOrHide(2);
    chapters->convertBookFinished(imported(QStringLiteral("二.txt")));
    settle();
    EXPECT_EQ(sidebar.shownIndex(), 2);
}

TEST_F(SidebarViewTest, DraggingTheLeftEdgeWidensThePanel)
{
    // The resize strip exists only on an open panel, so the chapter page is opened first.
    sidebar.showOrHide(0);
    settle(300);
    QQuickItem *strip = host.find("rightSidebarResizeStrip", panel);
    ASSERT_NE(strip, nullptr);
    const QPointF start = host.centreOf(strip);
    // Press at the strip's centre, move left in 10-pixel steps up to 100, release there; moving
    // left widens the panel.
    host.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int dx = 10; dx <= 100; dx += 10)
        host.mouse(QEvent::MouseMove, start - QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
    host.mouse(QEvent::MouseButtonRelease, start - QPointF(100, 0), Qt::LeftButton, Qt::NoButton);
    settle();
    // The drag threshold eats a few pixels before the drag starts.
    EXPECT_GT(sidebar.sideBarWidth(), 222 + 60);
    // At most 222 plus the 100 pixels dragged.
    EXPECT_LE(sidebar.sideBarWidth(), 322);
    EXPECT_EQ(panel->implicitWidth(), sidebar.sideBarWidth());
    // After release the drag's start width has caught up with the new width.
    EXPECT_EQ(sidebar.dragStartWidth(), sidebar.sideBarWidth());
}

// However the chapter page comes up, straight from another page of the open panel or opened
// after another page closed, it shows the current chapter far down the book, as it does when the
// panel opens onto it; the switch is logged as an opening, for there is no slide to wait for.
TEST_F(SidebarViewTest, TheChapterPageShowsTheCurrentChapterHoweverItIsReached)
{
    // 300 chapters read at chapter 280, so the current row lies far below the list's first screen.
    ASSERT_NO_FATAL_FAILURE(readLongBook(300, 280));
    // Below the book's row.
    const int current = 281;
    // Each case names the page shown before chapters, whether that page is closed first, and the
    // log line its opening writes.
    struct Case {
        const char *what;
        int from;
        bool closedFirst;
        const char *logged;
    };
    for (const Case &c : {Case{"straight from the search page", 2, false, "opened search"},
                          Case{"straight from the settings page", 1, false, "opened settings"},
                          Case{"after the search page closed", 2, true, "opened search"}}) {
        SCOPED_TRACE(c.what);
        // Stdout is captured so the sidebar's log line for the page opening can be searched.
        testing::internal::CaptureStdout();
        sidebar.showOrHide(c.from);
        frames(300);
        std::string log = testing::internal::GetCapturedStdout();
        const std::string opened = std::string("[RightSidebar] ") + c.logged;
        EXPECT_NE(log.find(opened), std::string::npos) << "no line \"" << opened << "\" in:\n" << log;
        // A second showOrHide with the same index closes the page, so the chapter page is then
        // reached from a closed panel.
        if (c.closedFirst) {
            sidebar.showOrHide(c.from);
            frames(300);
            ASSERT_EQ(sidebar.shownIndex(), -1);
        }
        // Another page shown took the chapter list back to its top.
        ASSERT_NE(rowInView(current), QStringLiteral("in view"));

        testing::internal::CaptureStdout();
        // The chapter button is clicked in every case, whether the panel is open or closed.
        host.click(host.centreOf(button));
        frames(300);
        log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(shownPage(), 0);
        EXPECT_EQ(rowInView(current), QStringLiteral("in view"));
        EXPECT_NE(log.find("[RightSidebar] opened chapters"), std::string::npos)
            << "no line \"[RightSidebar] opened chapters\" in:\n" << log;
    }
}

// In every theme the typed text is drawn in the secondary text colour and only the hint in the
// faint one, so what the user typed never looks like a hint.
TEST_F(SidebarViewTest, TheSearchFieldShowsTypedTextPlainlyAndOnlyItsHintFaintInEveryTheme)
{
    // The search page is opened by its button, which is how the field is reached.
    host.click(host.centreOf(searchButton));
    settle(300);
    ASSERT_EQ(shownPage(), 2);
    QQuickItem *field = host.find("searchField", panel);
    ASSERT_NE(field, nullptr);
    QQuickItem *hint = host.find("hint", field);
    QQuickItem *editor = host.find("textEdit", field);
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(editor, nullptr);
    // The theme view model is looked up, not made here, so setting its style re-themes the loaded
    // widgets.
    AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
    ASSERT_NE(theme, nullptr);
    // Colours are compared as packed RGBA integers.
    const auto rgba = [](QQuickItem *item) { return item->property("color").value<QColor>().rgba(); };

    for (AppThemeStyle style : {AppThemeStyle::light, AppThemeStyle::book, AppThemeStyle::dark,
                                AppThemeStyle::comfortable}) {
        SCOPED_TRACE(static_cast<int>(style));
        theme->setAppThemeStyle(style);
        // Waits the theme's catch-up delay so the new colours have reached the QML.
        settle(AppThemeViewModel::kCatchUpMs);
        // An empty field shows the hint in color7; typed text hides it and is drawn in color4,
        // which must differ.
        editor->setProperty("text", QString());
        settle();
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(rgba(hint), theme->themeColor().getListenColor(AppThemeColor::color7));
        editor->setProperty("text", QStringLiteral("钥匙"));
        settle();
        EXPECT_FALSE(hint->isVisible());
        EXPECT_EQ(rgba(editor), theme->themeColor().getListenColor(AppThemeColor::color4));
        EXPECT_NE(rgba(editor), rgba(hint));
    }
    // Waits until the view model reports no search in progress before the fixture is torn down.
    ASSERT_TRUE(test_support::spinUntil([this] { return !search->searching(); }));
}

// Twenty-six sentences: one with markup first, then 第i行钥匙在此。 for i from 0 to 24.
TEST_F(SidebarViewTest, TheSearchPanelShowsResultsAndJumps)
{
    QStringList lines;
    for (int i = 0; i < 25; ++i)
        lines << QStringLiteral("第%1行钥匙在此。").arg(i);
    lines.prepend(QStringLiteral("<b>钥匙</b>&amp;在此。"));
    readerData.tree = makeTree({lines});
    // Reports that loading has ended, then waits the reload delay so the search view model picks
    // up the new tree.
    search->onLoadingStatusChanged(false);
    settle(SearchViewModel::kReloadDelayMs);
    // The title-bar button opens the panel and marks itself.
    host.click(host.centreOf(searchButton));
    settle(300);
    ASSERT_EQ(shownPage(), 2);
    EXPECT_TRUE(host.find("searchButtonImage", searchButton)->property("source").toString()
                    .endsWith("assets/images/search_sel.png"));

    QQuickItem *field = host.find("searchField", panel);
    ASSERT_NE(field, nullptr);
    // Setting the field's editor text is what starts the search, as typing would.
    field->property("editor").value<QObject *>()->setProperty("text", QStringLiteral("钥匙"));
    ASSERT_TRUE(test_support::spinUntil([this] { return !search->searching(); }));
    settle();

    QQuickItem *list = host.find("searchResultList", panel);
    ASSERT_NE(list, nullptr);
    // Twenty results and the footer.
    EXPECT_EQ(list->property("count").toInt(), 21);
    EXPECT_EQ(search->footerText(), kFooterMore);
    const QStringList shown = snippets();
    ASSERT_GE(shown.size(), 2);
    // Book text is never markup: the first sentence's tags arrive escaped, the keyword bold.
    EXPECT_TRUE(shown.first().contains("&lt;b&gt;")) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains("&amp;amp;")) << shown.first().toStdString();
    EXPECT_TRUE(shown.at(1).contains("<b>钥匙</b>")) << shown.at(1).toStdString();
    EXPECT_EQ(host.find("searchResultChapter", panel)->property("text").toString(), QStringLiteral("第1章"));
    screenshots::save(host.window, QStringLiteral("sidebar_search.png"));

    // Sorted by scene y, so index 1 is the second result on screen whatever order findAll returns.
    QList<QQuickItem *> results = host.findAll("searchResult", panel);
    std::sort(results.begin(), results.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    ASSERT_GE(results.size(), 2);
    host.click(host.centreOf(results.at(1)));
    settle();
    // One click scrolls the reader once, to the paragraph of the second shown sentence, and stops
    // it once.
    ASSERT_EQ(reader.scrolledTo.size(), 1);
    EXPECT_EQ(reader.scrolledTo.first(), search->showSentences().at(1).paragraph);
    EXPECT_EQ(reader.stops, 1);

    // Scrolling to the end shows the rest.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height()
                                      + list->property("originY").toDouble());
    settle();
    EXPECT_EQ(list->property("count").toInt(), 27);
    EXPECT_EQ(search->footerText(), kFooterAll);

    // Emptying the field empties the list, footer and all.
    field->property("editor").value<QObject *>()->setProperty("text", QString());
    settle();
    EXPECT_EQ(list->property("count").toInt(), 0);

    // Closed again by its button.
    host.click(host.centreOf(searchButton));
    settle(300);
    EXPECT_EQ(sidebar.shownIndex(), -1);
    EXPECT_TRUE(host.find("searchButtonImage", searchButton)->property("source").toString()
                    .endsWith("assets/images/search_nor.png"));
    // Only click_search dots from the top menu count: the first button click gives 1 and the
    // second gives 0.
    QStringList evs;
    for (const DotModel &dot : EventTrackService::instance().dotList)
        if (dot.ea == "click_search" && dot.tid == "top_menu")
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                evs << value.toString();
    EXPECT_EQ(evs, (QStringList{"1", "0"}));
}

} // namespace
