#include "AppProcess.h"
#include "FakeLogin1.h"
#include "PrivateBus.h"
#include "StandInScreenSaver.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

using app_process::App;
using app_process::Home;
using app_process::screenshot;

// Long enough to be still speaking after a minute of clicking.
QString bookText()
{
    QStringList lines{QStringLiteral("小窗小书"), QStringLiteral("第一章 远行")};
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("我们走过第%1座山，看见很多很多的树和花。").arg(i);
    return lines.join('\n') + '\n';
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> geometryOf(const QString &window)
{
    const std::optional<QString> shell = app_process::xdotool({"getwindowgeometry", "--shell", window});
    if (!shell)
        return std::nullopt;
    Geometry g;
    const auto value = [&](const char *key) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(key))).match(*shell).captured(1).toInt();
    };
    g.x = value("X");
    g.y = value("Y");
    g.width = value("WIDTH");
    g.height = value("HEIGHT");
    return g;
}

class FloatWindowEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"}, true);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(home.isValid());
    }
    static QString program() { return QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"); }

    // The app's one visible window now (the window may be made anew when its kind changes).
    static QString windowOf(App &app)
    {
        const std::optional<QString> found =
            app_process::xdotool({"search", "--onlyvisible", "--pid", QString::number(app.pid())});
        return found ? found->trimmed().split('\n').value(0) : QString();
    }
    static bool clickAt(const QString &window, int x, int y)
    {
        return bool(app_process::xdotool(
            {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"}));
    }
    // Waits until the window has that size.
    static std::optional<Geometry> waitForSize(App &app, int width, int height)
    {
        std::optional<Geometry> g;
        test_support::spinUntil(
            [&] {
                app.mark();
                g = geometryOf(windowOf(app));
                return g && g->width == width && g->height == height;
            },
            10000);
        return g;
    }
    static int spokenSince(App &app, qsizetype from)
    {
        app.mark();
        return int(app.output().mid(from).count(QStringLiteral("[ReaderViewModel] update speech progress")));
    }

    // The main window was left at (300, 200), 900 by 640.
    static QJsonObject savedMainBounds()
    {
        const auto real = [](int value) { return QJsonObject{{"type", "double"}, {"value", QString::number(value)}}; };
        return {{"kWindowLeft-/home/main", real(300)},
                {"kWindowTop-/home/main", real(200)},
                {"kWindowWidth-/home/main", real(900)},
                {"kWindowHeight-/home/main", real(640)}};
    }

    Home home{savedMainBounds()};
};

TEST_F(FloatWindowEndToEndTest, TheTitleBarButtonOpensTheMiniWindowWhoseControlsDriveSpeechAndLeadBack)
{
    const QString book = home.addBook(QStringLiteral("小窗小书.txt"), bookText());
    ASSERT_FALSE(book.isEmpty());
    App app(program(), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const std::optional<Geometry> main = geometryOf(app.visibleWindow());
    ASSERT_TRUE(main);
    ASSERT_EQ(main->x, 300);
    ASSERT_EQ(main->width, 900);

    // Speech by the speech button (20 from the right and bottom, 48 wide).
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(main->width - 44, main->height - 44));
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 15000))
        << app.output().mid(at).toStdString();

    // The mini window button, 270 from the title bar's right edge.
    at = app.mark();
    ASSERT_TRUE(app.click(main->width - 270 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/float", at, 10000))
        << app.output().mid(at).toStdString();
    std::optional<Geometry> mini = waitForSize(app, 220, 48);
    ASSERT_TRUE(mini && mini->width == 220 && mini->height == 48) << app.output().mid(at).toStdString();
    // On the main window's top-right corner.
    EXPECT_EQ(mini->x, 980);
    EXPECT_EQ(mini->y, 200);
    app.runFor(600);
    screenshot("float_e2e_1_mini_window.png");
    const QImage bar = app_process::grabWindow(windowOf(app));
    ASSERT_FALSE(bar.isNull());
    // The white bar and the green outline and disc are drawn.
    EXPECT_EQ(bar.pixelColor(120, 6), QColor(255, 255, 255));
    EXPECT_GT(bar.pixelColor(210, 24).green(), 150);
    // Speech goes on in the mini window.
    const qsizetype inMini = app.mark();
    ASSERT_TRUE(app.waitUntil([&](const QString &) { return spokenSince(app, inMini) >= 2; }, 20000))
        << "speech stopped in the mini window\n" << app.output().mid(at).toStdString();

    // Play/pause pauses and resumes.
    QString window = windowOf(app);
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 154, 24));
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", at, 10000))
        << app.output().mid(at).toStdString();
    EXPECT_TRUE(app.output().mid(at).contains("mini.click.click_readbook.book-0607 {ev: 0"));
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 154, 24));
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 10000))
        << app.output().mid(at).toStdString();

    // "语速" opens the speed panel above the bar: the window grows upwards, its bottom kept.
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 61, 24));
    std::optional<Geometry> grown = waitForSize(app, 220, 165);
    ASSERT_TRUE(grown && grown->height == 165) << app.output().mid(at).toStdString();
    EXPECT_EQ(grown->y + grown->height, mini->y + mini->height);
    EXPECT_EQ(grown->x, mini->x);
    app.runFor(400);
    screenshot("float_e2e_2_speed_panel.png");
    // And closes it again.
    window = windowOf(app);
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 61, 165 - 24));
    std::optional<Geometry> shrunk = waitForSize(app, 220, 48);
    ASSERT_TRUE(shrunk && shrunk->height == 48) << app.output().mid(at).toStdString();
    EXPECT_EQ(shrunk->y, mini->y);

    // Back to the main window, at its own place and size, still speaking.
    window = windowOf(app);
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 24, 24));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", at, 10000))
        << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[floatVM] == changeToMainWindow ==", at, 10000));
    std::optional<Geometry> back = waitForSize(app, main->width, main->height);
    ASSERT_TRUE(back && back->width == main->width && back->height == main->height)
        << app.output().mid(at).toStdString();
    EXPECT_EQ(back->x, main->x);
    EXPECT_EQ(back->y, main->y);
    EXPECT_TRUE(app.output().mid(at).contains("mini.click.click_window.book-0607"));
    const qsizetype inMain = app.mark();
    ASSERT_TRUE(app.waitUntil([&](const QString &) { return spokenSince(app, inMain) >= 2; }, 20000))
        << "speech stopped on the way back\n" << app.output().mid(at).toStdString();
    app.runFor(600);
    screenshot("float_e2e_3_back_in_main_window.png");
    EXPECT_TRUE(app.output().contains("top_menu.click.click_mini.book-0607"));
}

// The desktop's session and system bus in one private dbus-daemon, with logind and the
// screensaver standing in; the app is started on it.
TEST_F(FloatWindowEndToEndTest, ASuspendWhileSpeakingPausesAndTheReminderOffersToGoOnInEitherWindow)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "the private bus did not start (dbus-daemon)";
    QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("e2e-desktop"));
    ASSERT_TRUE(desktop.isConnected());
    FakeLogin1 logind(desktop);
    StandInScreenSaver screenSaver;
    ASSERT_TRUE(desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());

    const QString book = home.addBook(QStringLiteral("小窗小书.txt"), bookText());
    ASSERT_FALSE(book.isEmpty());
    App app(program(), home.path(), {book});
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    ASSERT_TRUE(test_support::spinUntil([&] { return logind.held() == 1; })) << "the host holds no sleep delay";
    const std::optional<Geometry> main = geometryOf(app.visibleWindow());
    ASSERT_TRUE(main);

    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(main->width - 44, main->height - 44));
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 15000))
        << app.output().mid(at).toStdString();
    EXPECT_TRUE(test_support::spinUntil([&] { return screenSaver.inhibited == 1; }))
        << "the screensaver was not held while speaking: " << screenSaver.calls.join(' ').toStdString();

    // The computer is about to sleep: speech pauses, the screensaver is let go and the reminder
    // asks in the main window.
    at = app.mark();
    logind.prepareForSleep(true);
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", at, 10000))
        << app.output().mid(at).toStdString();
    EXPECT_TRUE(app.waitForOutput("app.expose.expose_sleep.book-0721 {oid: 小窗小书", at, 10000))
        << app.output().mid(at).toStdString();
    EXPECT_TRUE(test_support::spinUntil([&] { return screenSaver.inhibited == 0; }))
        << screenSaver.calls.join(' ').toStdString();
    logind.prepareForSleep(false);
    app.runFor(800);
    screenshot("float_e2e_4_sleep_reminder.png");
    const QImage dimmed = app_process::grabWindow(app.visibleWindow());
    ASSERT_FALSE(dimmed.isNull());
    EXPECT_LT(dimmed.pixelColor(40, main->height - 40).lightness(), 140) << "the window is not darkened";

    // "继续听", right of the middle under the picture and the question.
    at = app.mark();
    ASSERT_TRUE(app.click(main->width / 2 + 60, main->height / 2 + 120));
    ASSERT_TRUE(app.waitForOutput("时间重置了-点击弹窗按钮", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 10000))
        << "继续听 did not resume speech\n" << app.output().mid(at).toStdString();

    // In the mini window the reminder is the bar's own, above it.
    at = app.mark();
    ASSERT_TRUE(app.click(main->width - 270 - 12, 26));
    const std::optional<Geometry> mini = waitForSize(app, 220, 48);
    ASSERT_TRUE(mini && mini->height == 48) << app.output().mid(at).toStdString();
    app.runFor(500);
    at = app.mark();
    logind.prepareForSleep(true);
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", at, 10000))
        << app.output().mid(at).toStdString();
    const std::optional<Geometry> reminded = waitForSize(app, 220, 112);
    ASSERT_TRUE(reminded && reminded->height == 112) << app.output().mid(at).toStdString();
    logind.prepareForSleep(false);
    app.runFor(500);
    screenshot("float_e2e_5_mini_sleep_reminder.png");
    // A tap on it closes it; speech stays paused.
    at = app.mark();
    ASSERT_TRUE(clickAt(windowOf(app), 110, 24));
    ASSERT_TRUE(app.waitForOutput("时间重置了-点击弹窗按钮", at, 10000)) << app.output().mid(at).toStdString();
    const std::optional<Geometry> closed = waitForSize(app, 220, 48);
    EXPECT_TRUE(closed && closed->height == 48);
    app.runFor(500);
    EXPECT_FALSE(app.output().mid(at).contains("TTSPlayerState.playing")) << app.output().mid(at).toStdString();
    app.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-desktop"));
}

// The settings panel open when the mini window is chosen: back in the main window the book is
// shown (the reader's view models outlived the page that showed the panel), never the greeting,
// and the rebuilt panel's sliders raise no warning.
TEST_F(FloatWindowEndToEndTest, WithTheSettingsPanelOpenTheWayBackShowsTheBook)
{
    QJsonObject preferences = savedMainBounds();
    preferences.insert("kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}});
    Home seen(preferences);
    const QString book = seen.addBook(QStringLiteral("小窗小书.txt"), bookText());
    ASSERT_FALSE(book.isEmpty());
    App app(program(), seen.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const std::optional<Geometry> main = geometryOf(app.visibleWindow());
    ASSERT_TRUE(main);

    // The settings button, 190 from the title bar's right edge, then the mini window button.
    ASSERT_TRUE(app.click(main->width - 190 - 12, 26));
    app.runFor(1000);
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(main->width - 270 - 12, 26));
    ASSERT_TRUE(waitForSize(app, 220, 48)) << app.output().mid(at).toStdString();
    app.runFor(600);

    at = app.mark();
    ASSERT_TRUE(clickAt(windowOf(app), 24, 24));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", at, 10000))
        << app.output().mid(at).toStdString();
    const qsizetype switched = app.output().indexOf("[PageManager] switch page(/home/main", at);
    EXPECT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: 小窗小书", switched, 10000))
        << "the new page did not reach the reader\n" << app.output().mid(at).toStdString();
    EXPECT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide", switched, 10000))
        << app.output().mid(at).toStdString();
    app.runFor(1500);
    screenshot("float_e2e_6_back_with_settings_open.png");
    const QString after = app.output().mid(switched);
    const QStringList statuses = app_process::linesStartingWith(after, "welcome status ");
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("welcome status WelcomeStatus.hide")) << after.toStdString();
    EXPECT_FALSE(after.contains("Unable to assign")) << after.toStdString();
    app.stop();
}

} // namespace
