#include "AppProcess.h"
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

TEST(SettingsEndToEndTest, TheSettingsButtonOpensThePanelWhereAShortcutIsRecordedByRealKeys)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString bin = envPath("QUORVEL_BIN_DIR");
    Home home;
    ASSERT_TRUE(home.isValid());
    const QString bookPath = home.addBook(
        QStringLiteral("设置小书.txt"),
        Home::oneChapterText(QStringLiteral("设置小书"), QStringLiteral("第一章 开始"),
                             QStringLiteral("我们在设置里换一个快捷键。"), 30));
    ASSERT_FALSE(bookPath.isEmpty());

    App host(QDir(bin).filePath("quorvel"), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("KeyProc - listen")) << host.output().toStdString();
    const QString window = host.visibleWindow();
    ASSERT_FALSE(window.isEmpty()) << "no visible window of the host";
    // Tall enough that the shortcut rows show without scrolling.
    ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "900", "960"}));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window})) << "cannot focus " << window.toStdString();
    const std::optional<QSize> size = host.windowSize();
    ASSERT_TRUE(size);
    const int width = size->width();
    const int sidebarLeft = width - 222;

    // The settings button, 190 from the title bar's right edge; the guide follows on the first
    // tap, and a tap on its picture closes it.
    const qsizetype openedAt = host.output().size();
    ASSERT_TRUE(host.click(width - 190 - 12, 26));
    ASSERT_TRUE(host.waitForOutput("top_menu.click.click_setting.book-0607", openedAt, 10000))
        << host.output().mid(openedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[RightSidebar] opened settings", openedAt)) << host.output().mid(openedAt).toStdString();
    const QRect whole(QPoint(0, 0), *size);
    const app_process::Seen guide = app_process::waitForPicture(
        host, {.what = "the settings guide", .ready = app_process::settingsGuideShown, .still = whole});
    ASSERT_TRUE(guide) << guide.failure.toStdString();
    screenshot("settings_e2e_1_guide.png");
    ASSERT_TRUE(host.click(sidebarLeft - 10 - 107, 197 + 71));
    const app_process::Seen opened = app_process::waitForPicture(
        host, {.what = "the settings guide closed",
               .ready = [](const QImage &shot) { return !app_process::settingsGuideShown(shot); },
               .still = whole});
    ASSERT_TRUE(opened) << opened.failure.toStdString();
    screenshot("settings_e2e_2_panel.png");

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
    const QRect readingArea(0, 60, sidebarLeft, size->height() - 60);
    const QRect titleBar(0, 0, width, 50);
    const QRect panel(sidebarLeft, 60, 222, size->height() - 60);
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

    // The first shortcut row (play/pause): top row 56, voice 241, theme 105, the section's head 45.
    const int rowY = 52 + 56 + 241 + 105 + 45 + 18;
    const QImage idle = app_process::grabWindow(window);
    ASSERT_FALSE(idle.isNull());
    const qsizetype recordAt = host.output().size();
    ASSERT_TRUE(host.click(width - 16 - 44, rowY));
    // The row's key box drawn waiting for the keys.
    const QRect keyBox(width - 16 - 88, rowY - 15, 88, 30);
    const app_process::Seen recording = app_process::waitForPicture(
        host, {.what = "the shortcut row recording", .ready = app_process::changedFrom(idle, keyBox, 1), .still = keyBox});
    ASSERT_TRUE(recording) << recording.failure.toStdString();
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+p"}));
    ASSERT_TRUE(host.waitForOutput("setting.set.set_shortcut.book-0607", recordAt, 10000))
        << "no shortcut was recorded\n" << host.output().mid(recordAt).toStdString();
    screenshot("settings_e2e_3_recorded.png");
    const QStringList recorded =
        app_process::linesStartingWith(host.output().mid(recordAt), "[EventTracker] addDot dot : setting.set.set_shortcut");
    ASSERT_EQ(recorded.size(), 1) << host.output().mid(recordAt).toStdString();
    EXPECT_TRUE(recorded.first().contains("\\\"16\\\",\\\"17\\\",\\\"80\\\"") || recorded.first().contains("\"16\",\"17\",\"80\""))
        << recorded.first().toStdString();

    // The recorded combination now plays the book: the reading area first takes the click that
    // closes the panel.
    const qsizetype closedAt = host.mark();
    ASSERT_TRUE(host.click(sidebarLeft / 2, 500));
    ASSERT_TRUE(host.waitForOutput("[RightSidebar] closed", closedAt)) << host.output().mid(closedAt).toStdString();
    const qsizetype pressedAt = host.output().size();
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+p"}));
    EXPECT_TRUE(host.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", pressedAt, 10000))
        << "the recorded shortcut did not start speech\n" << host.output().mid(pressedAt).toStdString();
}

} // namespace
