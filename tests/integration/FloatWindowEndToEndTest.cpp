#include "AppProcess.h"
#include "FakeLogin1.h"
#include "LaunchTestSupport.h"
#include "PrivateBus.h"
#include "StandInScreenSaver.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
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

using Geometry = QRect;
using app_process::windowGeometry;

class FloatWindowEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"}, true);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(home.isValid());
    }
    static QString program() { return QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"); }

    static QString windowOf(App &app) { return app.shownWindow(); }
    static bool clickAt(const QString &window, int x, int y)
    {
        return bool(app_process::xdotool(
            {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"}));
    }
    static std::optional<Geometry> waitForSize(App &app, int width, int height)
    {
        return app.waitForShownSize(QSize(width, height));
    }
    // The picture of the one visible window once `ready` holds on it and `still` (when given)
    // has come to rest; a null one, with the failure reported, when it did not.
    static QImage waitForShown(App &app, const QString &what, const std::function<bool(const QImage &)> &ready,
                               const QRect &still = {})
    {
        const app_process::Seen seen =
            app_process::waitForPicture(app, {.what = what, .ready = ready, .still = still, .window = app.shownWindow()});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    }
    // The mini window opened by its button in the title bar of the main window, `mainWidth` wide,
    // and its bar drawn; its place, or nothing (the failure reported) when it did not show.
    static std::optional<Geometry> openMiniWindow(App &app, int mainWidth)
    {
        const qsizetype at = app.mark();
        EXPECT_TRUE(app.click(mainWidth - 270 - 12, 26));
        const std::optional<Geometry> mini = waitForSize(app, 220, 48);
        if (!mini || mini->height() != 48) {
            ADD_FAILURE() << "no mini window\n" << app.output().mid(at).toStdString();
            return std::nullopt;
        }
        if (waitForShown(app, "the mini window's bar drawn", app_process::miniBarDrawn).isNull())
            return std::nullopt;
        return mini;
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
    const std::optional<Geometry> main = windowGeometry(app.visibleWindow());
    ASSERT_TRUE(main);
    ASSERT_EQ(main->x(), 300);
    ASSERT_EQ(main->width(), 900);

    // Speech by the speech button (20 from the right and bottom, 48 wide).
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(main->width() - 44, main->height() - 44));
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 15000))
        << app.output().mid(at).toStdString();

    // The mini window button, 270 from the title bar's right edge.
    at = app.mark();
    ASSERT_TRUE(app.click(main->width() - 270 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/float", at, 10000))
        << app.output().mid(at).toStdString();
    std::optional<Geometry> mini = waitForSize(app, 220, 48);
    ASSERT_TRUE(mini && mini->width() == 220 && mini->height() == 48) << app.output().mid(at).toStdString();
    // On the main window's top-right corner.
    EXPECT_EQ(mini->x(), 980);
    EXPECT_EQ(mini->y(), 200);
    const QImage bar = waitForShown(app, "the mini window's bar drawn", app_process::miniBarDrawn);
    ASSERT_FALSE(bar.isNull());
    screenshot("float_e2e_1_mini_window.png");
    // The system voice's green disc.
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
    ASSERT_TRUE(grown && grown->height() == 165) << app.output().mid(at).toStdString();
    EXPECT_EQ(grown->y() + grown->height(), mini->y() + mini->height());
    EXPECT_EQ(grown->x(), mini->x());
    ASSERT_FALSE(waitForShown(app, "the speed panel drawn", {}, QRect(0, 0, 220, 165 - 48)).isNull());
    screenshot("float_e2e_2_speed_panel.png");
    // And closes it again.
    window = windowOf(app);
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 61, 165 - 24));
    std::optional<Geometry> shrunk = waitForSize(app, 220, 48);
    ASSERT_TRUE(shrunk && shrunk->height() == 48) << app.output().mid(at).toStdString();
    EXPECT_EQ(shrunk->y(), mini->y());

    // Back to the main window, at its own place and size, still speaking.
    window = windowOf(app);
    at = app.mark();
    ASSERT_TRUE(clickAt(window, 24, 24));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", at, 10000))
        << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[floatVM] == changeToMainWindow ==", at, 10000));
    std::optional<Geometry> back = waitForSize(app, main->width(), main->height());
    ASSERT_TRUE(back && back->width() == main->width() && back->height() == main->height())
        << app.output().mid(at).toStdString();
    EXPECT_EQ(back->x(), main->x());
    EXPECT_EQ(back->y(), main->y());
    EXPECT_TRUE(app.output().mid(at).contains("mini.click.click_window.book-0607"));
    const qsizetype inMain = app.mark();
    ASSERT_TRUE(app.waitUntil([&](const QString &) { return spokenSince(app, inMain) >= 2; }, 20000))
        << "speech stopped on the way back\n" << app.output().mid(at).toStdString();
    ASSERT_FALSE(waitForShown(app, "the main window's title bar drawn", {}, QRect(0, 0, main->width(), 52)).isNull());
    screenshot("float_e2e_3_back_in_main_window.png");
    EXPECT_TRUE(app.output().contains("top_menu.click.click_mini.book-0607"));
}

// The book shown cannot be read (its copy was deleted): the mini window's play button says why
// over the bar, in the mini window, and nothing of it waits for the main window.
TEST_F(FloatWindowEndToEndTest, ThePlayButtonOnABookThatCannotBeReadSaysWhyInTheMiniWindow)
{
    const QString book = home.addBook(QStringLiteral("甲书.txt"), bookText());
    ASSERT_FALSE(book.isEmpty());
    {
        App imported(program(), home.path(), {book});
        ASSERT_TRUE(imported.waitForImportedBook()) << imported.output().toStdString();
        imported.stop();
    }
    ASSERT_TRUE(QFile::remove(QDir(home.path()).filePath(QStringLiteral("Documents/甲书.txt"))));
    const QString why = QStringLiteral("[Toast] 书籍《甲书》的文件无法读取, 无法朗读");

    App app(program(), home.path());
    ASSERT_TRUE(app.waitForOutput("[Toast] 书籍《甲书》的文件无法读取: ", 0, app_process::kStartMs))
        << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.import")) << app.output().toStdString();
    const std::optional<Geometry> main = windowGeometry(app.visibleWindow());
    ASSERT_TRUE(main);
    ASSERT_TRUE(openMiniWindow(app, main->width()));

    // The toast covers the bar (dark above and below its text) for its 2.5 s; a press whose
    // toast a slow picture missed is followed by another, as a user presses again.
    const qsizetype pressed = app.mark();
    const auto toastOverBar = [](const QImage &shot) {
        return shot.pixelColor(110, 3).lightness() < 150 && shot.pixelColor(110, 45).lightness() < 150
            && shot.pixelColor(6, 24).lightness() < 150;
    };
    app_process::Seen seen;
    for (int press = 0; press < 3 && !seen; ++press) {
        const qsizetype from = app.mark();
        ASSERT_TRUE(clickAt(windowOf(app), 154, 24));
        ASSERT_TRUE(app.waitForOutput(why, from, 10000)) << app.output().mid(from).toStdString();
        seen = app_process::waitForPicture(
            app, {.what = "the toast over the bar", .ready = toastOverBar, .window = windowOf(app), .timeoutMs = 2500});
    }
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("float_e2e_7_toast_over_bar.png");
    EXPECT_FALSE(app.output().mid(pressed).contains("no context yet")) << app.output().mid(pressed).toStdString();
    EXPECT_FALSE(app.output().mid(pressed).contains("TTSPlayerState.loading")) << app.output().mid(pressed).toStdString();
    // Every toast shown and gone, the bar is drawn again.
    ASSERT_FALSE(waitForShown(app, "the mini window's bar drawn again", app_process::miniBarDrawn).isNull());

    // Back in the main window, nothing said in the mini window shows again once the main page
    // takes the toasts over.
    const qsizetype at = app.mark();
    ASSERT_TRUE(clickAt(windowOf(app), 24, 24));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[Toast] shown over HomeMainPageState", at)) << app.output().mid(at).toStdString();
    EXPECT_FALSE(app.output().mid(at).contains(why)) << app.output().mid(at).toStdString();
    app.stop();
}

// A book a later launch hands over while the mini window shows is imported at once: listed, told
// over the bar, and the mini window stays. Files whose overwrite question waits for the main
// window are still asked for after a quit from the mini window: the next start asks, and says so
// for one whose file went meanwhile.
TEST_F(FloatWindowEndToEndTest, ABookHandedOverToTheMiniWindowIsImportedThereAndNoneIsLostAtAQuit)
{
    const QString first = home.addBook(QStringLiteral("甲书.txt"), bookText());
    const QString second = home.addBook(QStringLiteral("乙书.txt"), bookText());
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString requestKey = QStringLiteral("kHandedOverFilesKey");
    App app(program(), home.path(), {first});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const std::optional<Geometry> main = windowGeometry(app.visibleWindow());
    ASSERT_TRUE(main);
    ASSERT_TRUE(openMiniWindow(app, main->width()));

    qsizetype at = app.mark();
    const app_process::Ended handed = app_process::runToEnd(program(), home.path(), {second});
    ASSERT_TRUE(handed.ended && handed.exitCode == 0) << handed.out.toStdString() << handed.err.toStdString();
    ASSERT_TRUE(app.waitForOutput("[Toast] 书籍《乙书》已导入", at, app_process::kStartMs))
        << app.output().mid(at).toStdString();
    screenshot("float_e2e_8_handed_over.png");
    EXPECT_TRUE(test_support::spinUntil(
        [&] { return launch_test::listedBooks(home) == QStringList({"乙书.txt", "甲书.txt"}); }, 30000))
        << launch_test::listedBooks(home).join(',').toStdString();
    EXPECT_EQ(windowGeometry(windowOf(app)).value_or(Geometry()).size(), QSize(220, 48));
    EXPECT_FALSE(app.output().mid(at).contains("switch page(/home/main")) << app.output().mid(at).toStdString();
    EXPECT_FALSE(app.output().mid(at).contains("no context yet")) << app.output().mid(at).toStdString();

    // Both names are stored books': their questions wait for the main window.
    const QString newFirst = home.scratchFile(QStringLiteral("new/甲书.txt"));
    const QString newSecond = home.scratchFile(QStringLiteral("new/乙书.txt"));
    const QByteArray newText = QStringLiteral("新甲书\n第一章 新的\n新的一段。\n").toUtf8();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(newFirst).path()) && Home::write(newFirst, newText)
                && Home::write(newSecond, newText));
    at = app.mark();
    const app_process::Ended waiting = app_process::runToEnd(program(), home.path(), {newFirst, newSecond});
    ASSERT_TRUE(waiting.ended && waiting.exitCode == 0) << waiting.out.toStdString() << waiting.err.toStdString();
    const QString kept = QStringLiteral("[Alert] no context yet, kept: 此书籍已存在, 是否覆盖?");
    ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(at).count(kept) == 2; }, 30000))
        << app.output().mid(at).toStdString();
    EXPECT_TRUE(app.waitForOutput("[Toast] 此书籍已存在, 是否覆盖? 请回到主窗口选择", at)) << app.output().mid(at).toStdString();
    // Quit from the mini window before they are answered.
    app.stop();
    EXPECT_EQ(home.preferences()[requestKey].toObject()["value"].toArray(), QJsonArray({newFirst, newSecond}));
    ASSERT_TRUE(QFile::remove(newSecond));

    App next(program(), home.path());
    ASSERT_TRUE(next.waitForOutput("[FileManageViewModel] 2 file(s) a later launch handed over were not imported",
                                   0, app_process::kStartMs))
        << next.output().toStdString();
    EXPECT_TRUE(next.waitForOutput("[Toast] 文件解析异常: 乙书.txt")) << next.output().toStdString();
    at = next.mark();
    ASSERT_TRUE(app_process::answerAlert(next, true)) << "no question\n" << next.output().toStdString();
    ASSERT_TRUE(next.waitForOutput("[FileManageViewModel] import local file, convert finished", at, app_process::kStartMs))
        << next.output().mid(at).toStdString();
    EXPECT_TRUE(test_support::spinUntil([&] { return !home.preferences().contains(requestKey); }, 30000))
        << "still asked for at the next start";
    // The copy takes its name after the record is stored.
    const auto copy = [&] {
        QFile file(QDir(home.path()).filePath(QStringLiteral("Documents/甲书.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(test_support::spinUntil([&] { return copy() == newText; }, 30000)) << copy().toStdString();
    EXPECT_EQ(launch_test::listedBooks(home), QStringList({"乙书.txt", "甲书.txt"}));
    next.stop();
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
    const std::optional<Geometry> main = windowGeometry(app.visibleWindow());
    ASSERT_TRUE(main);

    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(main->width() - 44, main->height() - 44));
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
    const QImage dimmed = waitForShown(app, "the window darkened by the reminder", [&](const QImage &shot) {
        return shot.pixelColor(40, main->height() - 40).lightness() < 140;
    });
    ASSERT_FALSE(dimmed.isNull()) << "the window is not darkened";
    screenshot("float_e2e_4_sleep_reminder.png");

    // "继续听", right of the middle under the picture and the question.
    at = app.mark();
    ASSERT_TRUE(app.click(main->width() / 2 + 60, main->height() / 2 + 120));
    ASSERT_TRUE(app.waitForOutput("时间重置了-点击弹窗按钮", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", at, 10000))
        << "继续听 did not resume speech\n" << app.output().mid(at).toStdString();

    // In the mini window the reminder is the bar's own, above it.
    ASSERT_TRUE(openMiniWindow(app, main->width()));
    at = app.mark();
    logind.prepareForSleep(true);
    ASSERT_TRUE(app.waitForOutput("[TTS]:state changed - TTSPlayerState.paused", at, 10000))
        << app.output().mid(at).toStdString();
    const std::optional<Geometry> reminded = waitForSize(app, 220, 112);
    ASSERT_TRUE(reminded && reminded->height() == 112) << app.output().mid(at).toStdString();
    logind.prepareForSleep(false);
    ASSERT_FALSE(waitForShown(app, "the mini window's reminder drawn", {}, QRect(0, 0, 220, 112 - 48)).isNull());
    screenshot("float_e2e_5_mini_sleep_reminder.png");
    // A tap on it closes it; speech stays paused.
    at = app.mark();
    ASSERT_TRUE(clickAt(windowOf(app), 110, 24));
    ASSERT_TRUE(app.waitForOutput("时间重置了-点击弹窗按钮", at, 10000)) << app.output().mid(at).toStdString();
    const std::optional<Geometry> closed = waitForSize(app, 220, 48);
    EXPECT_TRUE(closed && closed->height() == 48);
    // A resume would come with the tap that closed it; half a second lets a late one show.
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
    const std::optional<Geometry> main = windowGeometry(app.visibleWindow());
    ASSERT_TRUE(main);

    // The settings button, 190 from the title bar's right edge, then the mini window button.
    const qsizetype opened = app.mark();
    ASSERT_TRUE(app.click(main->width() - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", opened)) << app.output().mid(opened).toStdString();
    ASSERT_TRUE(openMiniWindow(app, main->width()));

    const qsizetype at = app.mark();
    ASSERT_TRUE(clickAt(windowOf(app), 24, 24));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", at, 10000))
        << app.output().mid(at).toStdString();
    const qsizetype switched = app.output().indexOf("[PageManager] switch page(/home/main", at);
    EXPECT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: 小窗小书", switched, 10000))
        << "the new page did not reach the reader\n" << app.output().mid(at).toStdString();
    EXPECT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide", switched, 10000))
        << app.output().mid(at).toStdString();
    // The panel's warnings would come while the page is built, before it is drawn at rest.
    ASSERT_FALSE(waitForShown(app, "the main window at rest", {}, QRect(0, 0, main->width(), main->height())).isNull());
    screenshot("float_e2e_6_back_with_settings_open.png");
    const QString after = app.output().mid(switched);
    const QStringList statuses = app_process::linesStartingWith(after, "welcome status ");
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("welcome status WelcomeStatus.hide")) << after.toStdString();
    EXPECT_FALSE(after.contains("Unable to assign")) << after.toStdString();
    app.stop();
}

} // namespace
