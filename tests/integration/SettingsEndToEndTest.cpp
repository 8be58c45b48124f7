#include "AppProcess.h"
#include "OwnDisplay.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using app_process::xdotool;
using test_support::envPath;

namespace {

// Starts the app in `home` with a book of one chapter named `title`, its window tall enough that
// the shortcut rows show without scrolling, and opens the settings panel from the title bar's
// settings button, 190 from its right edge; the guide follows on the first tap, and a tap on its
// picture closes it. Screenshots are named after `shots`.
testing::AssertionResult startInSettings(Home &home, std::optional<App> &app, const QString &title,
                                         const QString &shots, QString &window, QSize &size)
{
    const QString bookPath = home.addBook(
        title + QStringLiteral(".txt"),
        Home::oneChapterText(title, QStringLiteral("第一章 开始"), QStringLiteral("我们在设置里换一个快捷键。"), 30));
    if (bookPath.isEmpty())
        return testing::AssertionFailure() << "cannot add the book";
    App &host = app.emplace(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), QStringList{bookPath});
    if (!host.waitForImportedBook() || !host.waitForOutput("KeyProc - listen"))
        return testing::AssertionFailure() << host.output().toStdString();
    window = host.visibleWindow();
    if (window.isEmpty())
        return testing::AssertionFailure() << "no visible window of the host";
    if (!xdotool({"windowsize", "--sync", window, "900", "960"}) || !xdotool({"windowfocus", "--sync", window}))
        return testing::AssertionFailure() << "cannot size or focus " << window.toStdString();
    if (const std::optional<QSize> shown = host.windowSize())
        size = *shown;
    else
        return testing::AssertionFailure() << "no size of " << window.toStdString();

    const int sidebarLeft = size.width() - 222;
    const qsizetype openedAt = host.output().size();
    if (!host.click(size.width() - 190 - 12, 26))
        return testing::AssertionFailure() << "cannot click the settings button";
    if (!host.waitForOutput("top_menu.click.click_setting.book-0607", openedAt, 10000)
        || !host.waitForOutput("[RightSidebar] opened settings", openedAt))
        return testing::AssertionFailure() << "the settings did not open\n" << host.output().mid(openedAt).toStdString();
    const QRect whole(QPoint(0, 0), size);
    const app_process::Seen guide = app_process::waitForPicture(
        host, {.what = "the settings guide", .ready = app_process::settingsGuideShown, .still = whole});
    if (!guide)
        return testing::AssertionFailure() << guide.failure.toStdString();
    screenshot(shots + "_1_guide.png");
    if (!host.click(sidebarLeft - 10 - 107, 197 + 71))
        return testing::AssertionFailure() << "cannot click the guide";
    const app_process::Seen opened = app_process::waitForPicture(
        host, {.what = "the settings guide closed",
               .ready = [](const QImage &shot) { return !app_process::settingsGuideShown(shot); },
               .still = whole});
    if (!opened)
        return testing::AssertionFailure() << opened.failure.toStdString();
    screenshot(shots + "_2_panel.png");
    return testing::AssertionSuccess();
}

// Records `keys` (xdotool's names, pressed in their order) in the first shortcut row
// (play/pause), checks the codes kept, closes the panel and presses them again: they start speech.
testing::AssertionResult recordAndPlay(App &host, const QString &window, int width, const QString &keys,
                                       const QStringList &codes, const QString &shot)
{
    // The row: top row 56, voice 241, theme 105, the section's head 45.
    const int rowY = 52 + 56 + 241 + 105 + 45 + 18;
    const QImage idle = app_process::grabWindow(window);
    if (idle.isNull())
        return testing::AssertionFailure() << "cannot grab the window";
    const qsizetype recordAt = host.output().size();
    if (!host.click(width - 16 - 44, rowY))
        return testing::AssertionFailure() << "cannot click the shortcut row";
    // The row's key box drawn waiting for the keys.
    const QRect keyBox(width - 16 - 88, rowY - 15, 88, 30);
    const app_process::Seen recording = app_process::waitForPicture(
        host, {.what = "the shortcut row recording", .ready = app_process::changedFrom(idle, keyBox, 1), .still = keyBox});
    if (!recording)
        return testing::AssertionFailure() << recording.failure.toStdString();
    if (!xdotool({"key", keys}))
        return testing::AssertionFailure() << "xdotool cannot press " << keys.toStdString();
    if (!host.waitForOutput("setting.set.set_shortcut.book-0607", recordAt, 10000))
        return testing::AssertionFailure() << "no shortcut was recorded\n" << host.output().mid(recordAt).toStdString();
    screenshot(shot);
    const QStringList recorded =
        app_process::linesStartingWith(host.output().mid(recordAt), "[EventTracker] addDot dot : setting.set.set_shortcut");
    const QString plain = QLatin1Char('"') + codes.join(QStringLiteral("\",\"")) + QLatin1Char('"');
    const QString escaped = QString(plain).replace(QLatin1String("\""), QLatin1String("\\\""));
    if (recorded.size() != 1 || !(recorded.first().contains(plain) || recorded.first().contains(escaped)))
        return testing::AssertionFailure() << "not kept as " << plain.toStdString() << "\n"
                                           << host.output().mid(recordAt).toStdString();

    // The recorded combination now plays the book: the reading area first takes the click that
    // closes the panel.
    const qsizetype closedAt = host.mark();
    if (!host.click((width - 222) / 2, 500) || !host.waitForOutput("[RightSidebar] closed", closedAt))
        return testing::AssertionFailure() << "the panel did not close\n" << host.output().mid(closedAt).toStdString();
    const qsizetype pressedAt = host.output().size();
    if (!xdotool({"key", keys}) || !host.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", pressedAt, 10000))
        return testing::AssertionFailure() << "the recorded shortcut did not start speech\n"
                                           << host.output().mid(pressedAt).toStdString();
    return testing::AssertionSuccess();
}

TEST(SettingsEndToEndTest, TheSettingsButtonOpensThePanelWhereAShortcutIsRecordedByRealKeys)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    Home home;
    ASSERT_TRUE(home.isValid());
    std::optional<App> app;
    QString window;
    QSize size;
    ASSERT_TRUE(startInSettings(home, app, QStringLiteral("设置小书"), "settings_e2e", window, size));
    App &host = *app;
    const int width = size.width();
    const int sidebarLeft = width - 222;

    // Each theme from its swatch: the reading area, the title bar and the panel are repainted in
    // it, and the choice is tracked with the theme's name and the open book.
    struct Theme {
        QString file;
        QString name;
        QString reading; // the reading area's background
        QString chrome;  // the title bar's and the panel's
    };
    const QList<Theme> themes = {
        {"light", "默认", "#ffffff", "#f8f8f8"},
        {"book", "护眼", "#f6efdb", "#f6f1db"},
        {"dark", "夜间", "#10262f", "#323a41"},
        {"comfortable", "舒适", "#cbe2cc", "#d5ead6"},
    };
    const QRect readingArea(0, 60, sidebarLeft, size.height() - 60);
    const QRect titleBar(0, 0, width, 50);
    const QRect panel(sidebarLeft, 60, 222, size.height() - 60);
    for (int index : {2, 1, 3, 0}) {
        const Theme &theme = themes.at(index);
        SCOPED_TRACE(theme.file.toStdString());
        const qsizetype from = host.output().size();
        ASSERT_TRUE(host.click(sidebarLeft + 16 + 22 + int(index * (44 + 14.0 / 3)), 52 + 56 + 241 + 45 + 14));
        EXPECT_TRUE(host.waitForOutput("setting.set.set_theme.book-0607 {od: " + theme.name + ", oid: 设置小书.txt}",
                                       from, 10000))
            << host.output().mid(from).toStdString();
        // The background's change is animated.
        QStringList shown;
        const QStringList wanted = {theme.reading, theme.chrome, theme.chrome};
        test_support::spinUntil(
            [&] {
                const QImage image = app_process::grabWindow(window);
                shown = {screen_regions::commonColour(image, readingArea), screen_regions::commonColour(image, titleBar),
                         screen_regions::commonColour(image, panel)};
                return shown == wanted;
            },
            30000);
        EXPECT_EQ(shown, wanted) << "reading area, title bar, panel";
        screenshot("settings_e2e_theme_" + theme.file + ".png");
    }

    ASSERT_TRUE(recordAndPlay(host, window, width, "ctrl+shift+p", {"16", "17", "80"}, "settings_e2e_3_recorded.png"));
}

// Debian's standard keymap, where the left Alt key gives Meta while Shift is held: Shift, then
// Alt, then A is recorded as Shift+Alt+A, not as a Windows key, and plays the book.
TEST(SettingsEndToEndTest, ShiftThenAltThenAIsRecordedAsShiftAltAAndWorks)
{
    own_display::Display display(QStringLiteral("1600x1000x24"));
    ASSERT_TRUE(display.running) << display.failure.toStdString();
    const QString missing = app_process::missingForDesktop({"xdotool", "setxkbmap"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_TRUE(process_tools::runTool("setxkbmap", {"-model", "pc105", "-layout", "us"}));
    Home home;
    ASSERT_TRUE(home.isValid());
    std::optional<App> app;
    QString window;
    QSize size;
    ASSERT_TRUE(startInSettings(home, app, QStringLiteral("按键小书"), "settings_e2e_keymap", window, size));
    ASSERT_TRUE(recordAndPlay(*app, window, size.width(), "shift+alt+a", {"16", "18", "65"},
                              "settings_e2e_keymap_3_recorded.png"));
}

} // namespace
