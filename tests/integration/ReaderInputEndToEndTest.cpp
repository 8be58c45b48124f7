#include "AppProcess.h"
#include "OneBookApp.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <optional>


namespace {

// A book of long paragraphs: every line of the reading view is full of text.
QString bookText()
{
    QString text = QStringLiteral("长河书\n");
    for (int chapter = 1; chapter <= 3; ++chapter) {
        text += QStringLiteral("第%1章 河边\n").arg(chapter);
        for (int paragraph = 0; paragraph < 30; ++paragraph) {
            for (int sentence = 0; sentence < 8; ++sentence)
                text += QStringLiteral("河水从山里流出来经过村庄和田野一直流到远方的大海里去。");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

void saveScreenshot(const QImage &image, const QString &name)
{
    image.save(app_process::screenshotPath(name));
}

// The colours of a strip of the menu left of its labels, where the book's text lies beneath it.
QSet<QRgb> menuStripColours(const QImage &image, QPoint topLeft)
{
    QSet<QRgb> colours;
    for (int y = topLeft.y() + 6; y < topLeft.y() + 100; ++y) {
        for (int x = topLeft.x() + 3; x < topLeft.x() + 10; ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    }
    return colours;
}

// The app on one book in a home of its own.
class ReaderInputEndToEndTest : public testing::Test, public app_process::OneBookApp {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // A new home each time, with these further preference entries, and the app on it.
    void start(const QJsonObject &preferences = {})
    {
        OneBookApp::start(QStringLiteral("长河书.txt"), bookText(), preferences);
    }

    // The window's picture once it has come to rest; a null one, with the failure reported, when
    // it did not.
    QImage atRest()
    {
        const app_process::Seen seen =
            app_process::waitForPicture(*app, {.what = "the window at rest", .still = QRect(QPoint(0, 0), size())});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    }

    // Right-clicks at `point` and waits until the menu there is drawn, over what `before` showed,
    // after the line `logged` (none when empty); its picture, or a null one with the failure
    // reported.
    QImage menuAt(const QPoint &point, const QImage &before, QRgb menuColour, const QString &logged = {})
    {
        const QRect menu(point, QSize(110, 128));
        const auto covered = app_process::changedFrom(before, menu);
        const qsizetype from = app->mark();
        EXPECT_TRUE(app->click(point.x(), point.y(), 3));
        if (!logged.isEmpty()) {
            EXPECT_TRUE(app->waitForOutput(logged, from))
                << "a right click right after a move opened no menu\n" << app->output().mid(from).toStdString();
        }
        const app_process::Seen seen = app_process::waitForPicture(
            *app, {.what = "the menu drawn",
                   .ready = [&](const QImage &shot) {
                       return covered(shot) && menuStripColours(shot, point).contains(menuColour);
                   },
                   .still = menu});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    }
};

TEST_F(ReaderInputEndToEndTest, MenusAreOpaqueInEveryThemeAndOpenOnARightClickRightAfterAMove)
{
    struct Case {
        int theme; // the stored theme: light, book, dark, comfortable
        QRgb menu;
    };
    const QList<Case> cases = {
        {0, 0xF6F6F6},
        {1, 0xF6F6F6},
        {2, 0x000000},
        {3, 0xF6F6F6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        start({{"kAppThemeStyleKey", QJsonObject{{"type", "int"}, {"value", QString::number(c.theme)}}}});
        if (HasFatalFailure())
            return;

        // The reader's menu, on the book's text; the pointer moves there and the button goes
        // down at once, as a quick hand does.
        const QImage before = atRest();
        ASSERT_FALSE(before.isNull());
        const QPoint onText(200, 300);
        QImage shot = menuAt(onText, before, c.menu, QStringLiteral("[MouseRegion] right mouse offset"));
        ASSERT_FALSE(shot.isNull());
        saveScreenshot(shot, QStringLiteral("reader_menu_theme%1.png").arg(c.theme));
        EXPECT_EQ(menuStripColours(shot, onText), QSet<QRgb>({c.menu})) << "the book shows through the menu";
        // Closed by a click beside it: the text shows there again.
        ASSERT_TRUE(app->click(700, 500));
        const QRect menu(onText, QSize(110, 128));
        const app_process::Seen closed = app_process::waitForPicture(
            *app, {.what = "the reader's menu closed", .ready = app_process::showsAt(menu, before.copy(menu), 1)});
        ASSERT_TRUE(closed) << closed.failure.toStdString();

        // The book row's menu in the chapter panel, opened from the title bar.
        const QSize area = size();
        const qsizetype from = app->mark();
        ASSERT_TRUE(app->click(area.width() - 162, 26));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened chapters", from)) << app->output().mid(from).toStdString();
        const QImage panel = atRest();
        ASSERT_FALSE(panel.isNull());
        // The book's row heads the panel's list, below its title.
        const QPoint onRow(area.width() - 150, 123);
        shot = menuAt(onRow, panel, c.menu);
        ASSERT_FALSE(shot.isNull());
        saveScreenshot(shot, QStringLiteral("chapter_book_menu_theme%1.png").arg(c.theme));
        EXPECT_EQ(menuStripColours(shot, onRow), QSet<QRgb>({c.menu})) << "no opaque menu on the book row";
        app->stop();
    }
}

TEST_F(ReaderInputEndToEndTest, AClickOnTheBooksTextClosesTheSidebar)
{
    start();
    if (HasFatalFailure())
        return;
    const QSize area = size();
    // Inside the panel when it is open, on the reading area's background when it is not.
    const QPoint inPanel(area.width() - 100, area.height() - 60);
    const QImage before = atRest();
    ASSERT_FALSE(before.isNull());
    const QRgb closed = before.pixel(inPanel) & 0xFFFFFF;
    const auto panelShown = [&](bool shown) {
        return [&closed, &inPanel, shown](const QImage &shot) { return ((shot.pixel(inPanel) & 0xFFFFFF) != closed) == shown; };
    };

    // On the text, and on the empty margin left of it: the reader's own list must not keep the
    // release from the reading area.
    for (const QPoint &onArea : {QPoint(200, 300), QPoint(6, 400)}) {
        SCOPED_TRACE(onArea.x());
        qsizetype from = app->mark();
        ASSERT_TRUE(app->click(area.width() - 162, 26));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened chapters", from)) << app->output().mid(from).toStdString();
        const app_process::Seen opened =
            app_process::waitForPicture(*app, {.what = "the chapter panel drawn open", .ready = panelShown(true)});
        ASSERT_TRUE(opened) << opened.failure.toStdString();
        from = app->mark();
        ASSERT_TRUE(app->click(onArea.x(), onArea.y()));
        ASSERT_TRUE(app->waitForOutput("[RightSidebar] closed", from))
            << "the panel stayed open\n" << app->output().mid(from).toStdString();
        const app_process::Seen shut =
            app_process::waitForPicture(*app, {.what = "the chapter panel drawn closed", .ready = panelShown(false)});
        EXPECT_TRUE(shut) << shut.failure.toStdString();
        saveScreenshot(shut.image, QStringLiteral("sidebar_closed_by_click.png"));
    }
}

TEST_F(ReaderInputEndToEndTest, InDoublePageModeTheSpeechButtonOnlyStartsSpeech)
{
    start();
    if (HasFatalFailure())
        return;
    // The speech button, 48 by 48, sits 20 from the right and the bottom of the reading area: as
    // it looks before the window grows.
    const auto buttonAt = [](const QSize &area) { return QRect(area.width() - 68, area.height() - 68, 48, 48); };
    const QSize before = size();
    const app_process::Seen shown =
        app_process::waitForPicture(*app, {.what = "the speech button at rest", .still = buttonAt(before)});
    ASSERT_TRUE(shown) << shown.failure.toStdString();
    const QImage button = shown.image.copy(buttonAt(before));
    // Large enough for two pages, and all on the screen.
    qsizetype from = app->mark();
    ASSERT_TRUE(app_process::xdotool({"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(app_process::xdotool({"windowsize", "--sync", window, "1400", "980"}));
    ASSERT_TRUE(app->waitForOutput("app.click.click_double.book-0607 {ev: 2", from, 10000))
        << app->output().mid(from).toStdString();
    const QSize area = size();
    ASSERT_EQ(area, QSize(1400, 980));
    // The click needs the button drawn at its new place, over the right page.
    const app_process::Seen twoPages = app_process::waitForPicture(
        *app, {.what = "the speech button drawn at its new place",
               .ready = app_process::showsAt(buttonAt(area), button),
               .still = buttonAt(area)});
    ASSERT_TRUE(twoPages) << twoPages.failure.toStdString();
    saveScreenshot(twoPages.image, QStringLiteral("speech_double_1_two_pages.png"));

    from = app->mark();
    ASSERT_TRUE(app->click(area.width() - 44, area.height() - 44));
    ASSERT_TRUE(app->waitForOutput("app.click.click_readbook.book-0607 {ev: 1", from, 10000))
        << "the click did not reach the speech button\n" << app->output().mid(from).toStdString();
    // The page's own answer to the click would have come with it; this leaves time for a late one.
    app->runFor(1000);
    saveScreenshot(app_process::grabWindow(window), QStringLiteral("speech_double_2_after_click.png"));
    const QString seen = app->output().mid(from);
    EXPECT_FALSE(seen.contains("scroll to next page")) << seen.toStdString();
    EXPECT_FALSE(seen.contains("click_turning")) << seen.toStdString();

    // A click on the right page itself still turns it.
    from = app->mark();
    ASSERT_TRUE(app->click(area.width() * 3 / 4, area.height() / 2));
    EXPECT_TRUE(app->waitForOutput("scroll to next page", from, 5000)) << app->output().mid(from).toStdString();
}

} // namespace
