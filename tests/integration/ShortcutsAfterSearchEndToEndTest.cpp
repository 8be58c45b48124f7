/*
 * Checks that every way of leaving the search field hands the keyboard back to the reader's
 * shortcuts. One app process runs all four rounds against the same book. Each round opens the
 * search page, clicks into its field, and waits for the shortcuts to let go of the keyboard. It
 * then types letters, leaves the field its own way, and waits for the shortcuts to listen again.
 * Space must then reach the shortcuts and act on speech.
 */
#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

using app_process::App;
using app_process::Home;
using app_process::linesStartingWith;
using app_process::xdotool;
using test_support::envPath;

namespace {

// Long enough to be still speaking when the last round pauses it.
TEST(ShortcutsAfterSearchEndToEndTest, EveryWayOutOfTheSearchFieldGivesTheShortcutsBack)
{
    const QString missing = app_process::missingForDesktop({"xdotool"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString bin = envPath("QUORVEL_BIN_DIR");
    Home home;
    ASSERT_TRUE(home.isValid());
    const QString bookPath = home.addBook(
        QStringLiteral("长夜小书.txt"),
        Home::oneChapterText(QStringLiteral("长夜小书"), QStringLiteral("第一章 长夜"),
                             QStringLiteral("夜很长，我们慢慢地读这本书。"), 40));
    ASSERT_FALSE(bookPath.isEmpty());

    App host(QDir(bin).filePath("quorvel"), home.path(), {bookPath});
    // Clicks and key presses sent before the window is shown, the book is converted and the
    // shortcuts listen could be lost.
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("[FileManageViewModel] import local file, convert finished"))
        << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("KeyProc - listen")) << host.output().toStdString();
    const QString window = host.visibleWindow();
    ASSERT_FALSE(window.isEmpty()) << "no visible window of the host";
    const std::optional<QSize> size = host.windowSize();
    ASSERT_TRUE(size);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window})) << "cannot focus " << window.toStdString();

    const int width = size->width();
    // The search button sits 230 from the title bar's right edge; the field is in the open
    // sidebar's search bar, 80 below the window's top.
    const auto pressSearchButton = [&] { return host.click(width - 230 - 12, 26); };
    // The button toggles; its tracking event tells whether the page is open afterwards.
    const auto openSearch = [&] {
        // The button toggles the page, so a press that closes a page left open is followed by one
        // more press. After two tries without "ev: 1" the search counts as not opened.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const qsizetype from = host.output().size();
            // The wait matches either outcome of the press, and the search below tells whether the
            // page ended up open.
            if (!pressSearchButton() || !host.waitForOutput("click_search.book-0607 {ev: ", from, 10000))
                return false;
            if (host.output().indexOf("click_search.book-0607 {ev: 1}", from) >= 0)
                return true;
        }
        return false;
    };
    // A point a quarter across and halfway down the window, used both to click the page and to
    // place the right-click menu.
    const auto readingArea = [&] { return QPoint(width / 4, size->height() / 2); };

    struct Round {
        const char *name;
        std::function<bool()> leave;
        const char *speechLine; // what Space does to speech this time
    };
    // Speech state carries from round to round because the rounds share one process. Space starts
    // speech, then pauses, resumes and pauses it again, so reordering the rounds changes which
    // speechLine is right.
    const QList<Round> rounds = {
        {"the search page closed by its button", pressSearchButton, "[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<"},
        {"Escape", [] { return xdotool({"key", "Escape"}).has_value(); },
         "[TTS]:state changed - TTSPlayerState.paused"},
        {"a click on the page", [&] { return host.click(readingArea().x(), readingArea().y()); },
         "[TTS]:state changed - TTSPlayerState.playing"},
        // The menu opens after the pointer rests; once it is drawn a press anywhere closes it again.
        {"the right-click menu",
         [&] {
             const QImage before = app_process::grabWindow(window);
             // The mark is taken before the right click, so the wait for the mouse line only looks
             // at output that comes after it.
             const qsizetype clicked = host.mark();
             if (before.isNull()
                 || !xdotool({"mousemove", "--window", window, QString::number(readingArea().x()),
                              QString::number(readingArea().y()), "sleep", "0.8", "click", "3"})
                 || !host.waitForOutput("[MouseRegion] right mouse offset", clicked))
                 return false;
             // The menu is looked for in a 110 by 128 box whose corner is the click point. It
             // counts as drawn once that box has changed from the picture grabbed before the
             // click.
             const QRect menu(readingArea(), QSize(110, 128));
             const app_process::Seen drawn = app_process::waitForPicture(
                 host, {.what = "the menu drawn", .ready = app_process::changedFrom(before, menu, 10), .still = menu});
             // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function
             // and cannot be used in a lambda that returns bool.
             EXPECT_TRUE(drawn) << drawn.failure.toStdString();
             // The press that closes the menu lands on the middle of the title bar.
             return drawn && host.click(width / 2, 26);
         },
         "[TTS]:state changed - TTSPlayerState.paused"},
    };
    int shot = 0;
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.name);
        const qsizetype from = host.output().size();
        ASSERT_TRUE(openSearch()) << host.output().mid(from).toStdString();
        // Into the field once the sidebar has opened, and type.
        ASSERT_TRUE(host.waitForOutput("[RightSidebar] opened search", from)) << host.output().mid(from).toStdString();
        ASSERT_TRUE(host.click(width - 100, 80));
        // Counting from the round's start, this "unListen" is the field taking the keyboard.
        ASSERT_TRUE(host.waitForOutput("KeyProc - unListen", from, 10000)) << host.output().mid(from).toStdString();
        // Taken after the unListen, so the listen waited for next can only be the one given back
        // after leaving.
        const qsizetype typedFrom = host.output().size();
        ASSERT_TRUE(xdotool({"type", "--delay", "30", "abc"}));
        app_process::screenshot(QString("shortcuts_after_search_%1_typed.png").arg(++shot));

        ASSERT_TRUE(round.leave());
        ASSERT_TRUE(host.waitForOutput("KeyProc - listen", typedFrom, 10000))
            << "the keyboard was not given back\n" << host.output().mid(from).toStdString();
        // The checked span ends here, so it holds the typed letters but not Space's own key code.
        const qsizetype pressedAt = host.output().size();
        ASSERT_TRUE(xdotool({"key", "space"}));
        EXPECT_TRUE(host.waitForOutput("flagKeyCode [32]", pressedAt, 10000))
            << "Space did not reach the shortcuts\n" << host.output().mid(from).toStdString();
        EXPECT_TRUE(host.waitForOutput(round.speechLine, pressedAt, 10000))
            << "Space did not act on speech\n" << host.output().mid(from).toStdString();

        // Letters typed into the field never reached the shortcuts, and the keyboard was
        // taken and given back exactly once.
        const QString seen = host.output().mid(from, pressedAt - from);
        // Any key code seen in the span would mean a typed letter reached the shortcuts.
        EXPECT_EQ(linesStartingWith(seen, "flagKeyCode "), QStringList()) << seen.toStdString();
        EXPECT_EQ(linesStartingWith(seen, "KeyProc - unListen").size(), 1) << seen.toStdString();
        EXPECT_EQ(linesStartingWith(seen, "KeyProc - listen").size(), 1) << seen.toStdString();
    }
}

} // namespace
