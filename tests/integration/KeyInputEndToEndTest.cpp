#include "AppProcess.h"
#include "OwnDisplay.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;
using app_process::linesStartingWith;
using test_support::envPath;

namespace {

// The hook's lines, one group per key event it saw.
QList<QStringList> hookEvents(const QString &text)
{
    QList<QStringList> events;
    for (const QString &line : linesStartingWith(text, "KeyProc - ")) {
        if (line == "KeyProc - start")
            events.append(QStringList());
        else if (!events.isEmpty())
            events.last().append(line);
    }
    return events;
}

// The group whose code line starts with `codeLine` (code and message), or nothing.
std::optional<QStringList> eventWith(const QList<QStringList> &events, const QString &codeLine)
{
    for (const QStringList &event : events) {
        if (!event.isEmpty() && event.first().startsWith(codeLine))
            return event;
    }
    return std::nullopt;
}

TEST(KeyInputEndToEndTest, RealKeyPressesArriveAsCombinationsAndAreNotSwallowed)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
        << "needs an X server (DISPLAY is not set); run it under scripts/with-xvfb.sh";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "needs xdotool (scripts/setup.sh installs it)";

    const QString bin = envPath("QUORVEL_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    App host(QDir(bin).filePath("quorvel"), home.path());
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("KeyProc - listen")) << host.output().toStdString();
    ASSERT_FALSE(host.visibleWindow().isEmpty()) << "no visible window of the host";

    // F5 comes last: once its combination is in, every earlier event has been handled.
    const qsizetype from = host.mark();
    ASSERT_TRUE(host.keys({"ctrl+shift+a", "space", "shift", "alt+F6", "F5"}));
    ASSERT_TRUE(host.waitForOutput("flagKeyCode [116]", from)) << host.output().toStdString();
    const QString seen = host.output().mid(from);

    // The application received exactly the key-downs, modifiers first, in order; the key-ups
    // and the lone Shift press are not among them.
    EXPECT_EQ(linesStartingWith(seen, "flagKeyCode "),
              QStringList({"flagKeyCode [16, 17, 65]", "flagKeyCode [32]", "flagKeyCode [18, 117]",
                           "flagKeyCode [116]"}))
        << seen.toStdString();

    const QList<QStringList> events = hookEvents(seen);
    // Each reported key-down is let through to the window, as nothing is being recorded.
    int reported = 0;
    for (const QStringList &event : events) {
        const qsizetype succ = event.indexOf("KeyProc - on event succ");
        if (succ < 0)
            continue;
        ++reported;
        EXPECT_TRUE(event.indexOf("KeyProc - return finally", succ) > succ) << event.join(" | ").toStdString();
    }
    EXPECT_EQ(reported, 4) << seen.toStdString();

    // The hook did see the releases and the lone modifier, and turned them away.
    const std::optional<QStringList> ctrlShiftA = eventWith(events, "KeyProc - code: 65 -- 256 -- -32768");
    ASSERT_TRUE(ctrlShiftA) << seen.toStdString();
    EXPECT_TRUE(ctrlShiftA->contains("KeyProc - on event succ"));
    const std::optional<QStringList> spaceUp = eventWith(events, "KeyProc - code: 32 -- 257 -- 0");
    ASSERT_TRUE(spaceUp) << seen.toStdString();
    EXPECT_FALSE(spaceUp->contains("KeyProc - on event succ"));
    EXPECT_TRUE(spaceUp->filter(QRegularExpression("^KeyProc - return via not keydown")).size() == 1);
    const std::optional<QStringList> shiftAlone = eventWith(events, "KeyProc - code: 160 -- 256 -- 0");
    ASSERT_TRUE(shiftAlone) << seen.toStdString();
    EXPECT_TRUE(shiftAlone->contains("KeyProc - find ignore: 160"));
    EXPECT_FALSE(shiftAlone->contains("KeyProc - on event succ"));
    // With Alt held the key-down is a system key-down.
    const std::optional<QStringList> altF6 = eventWith(events, "KeyProc - code: 117 -- 260 -- 0");
    ASSERT_TRUE(altF6) << seen.toStdString();
    EXPECT_TRUE(altF6->contains("KeyProc - on event succ"));
}

// On Debian's standard keymap (pc105 us, where the left Alt key gives Meta while Shift is held)
// modifiers pressed one after another in any order, as xdotool presses them, reach the application
// with the key they end with; a Windows key stays a key of its own. On a German keymap AltGr is
// Control with Alt, as a real Control and Alt are, with the key at its place.
TEST(KeyInputEndToEndTest, ModifiersAreKnownByTheirKeysInAnyOrderAndAltGrIsControlAlt)
{
    own_display::Display display(QStringLiteral("1024x768x24"));
    ASSERT_TRUE(display.running) << display.failure.toStdString();
    const QString missing = app_process::missingForDesktop({"xdotool", "setxkbmap", "xkbcomp"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const auto keymap = [](const QString &layout) {
        return bool(process_tools::runTool("setxkbmap", {"-model", "pc105", "-layout", layout}));
    };
    ASSERT_TRUE(keymap("us"));
    const std::optional<QString> compiled =
        process_tools::runTool("xkbcomp", {"-xkb", QString::fromLocal8Bit(qgetenv("DISPLAY")), "-"});
    ASSERT_TRUE(compiled && compiled->contains(QRegularExpression(R"(key <LALT> *\{ *\[ *Alt_L, *Meta_L *\] *\})")))
        << "the keymap gives no Meta at the left Alt key under Shift: " << compiled.value_or("").toStdString();
    Home home;
    ASSERT_TRUE(home.isValid());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path());
    ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("KeyProc - listen")) << app.output().toStdString();

    // F5 comes last: once its combination is in, every earlier event has been handled.
    const auto combinations = [&](const QStringList &keys) {
        const qsizetype from = app.mark();
        if (!app.keys(keys + QStringList{"F5"}) || !app.waitForOutput("flagKeyCode [116]", from))
            return QStringList{"the keys did not arrive: " + app.output().mid(from)};
        return linesStartingWith(app.output().mid(from), "flagKeyCode ");
    };
    EXPECT_EQ(combinations({"shift+alt+a", "alt+shift+a", "ctrl+shift+alt+F12", "super+a"}),
              QStringList({"flagKeyCode [16, 18, 65]", "flagKeyCode [16, 18, 65]", "flagKeyCode [16, 17, 18, 123]",
                           "flagKeyCode [91]", "flagKeyCode [65]", "flagKeyCode [116]"}));
    ASSERT_TRUE(keymap("de"));
    EXPECT_EQ(combinations({"ISO_Level3_Shift+q", "ctrl+alt+q"}),
              QStringList({"flagKeyCode [17, 18, 81]", "flagKeyCode [17, 18, 81]", "flagKeyCode [116]"}));
}

// With the settings as shipped (no server, nothing sent anywhere) the system voice is the current
// speaker as soon as it is listed, so the first Control+Up after start steps its rate.
TEST(KeyInputEndToEndTest, WithoutAServerTheFirstControlUpStepsTheRate)
{
    const QString missing = app_process::missingForDesktop({"xdotool"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    Home home;
    ASSERT_TRUE(home.isValid());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path());
    ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("KeyProc - listen")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[Request]not sent: no server is configured for v1/book/skuList"))
        << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[TTS]setSpeaker:")) << "no speaker was chosen\n" << app.output().toStdString();

    const qsizetype from = app.mark();
    ASSERT_TRUE(app.keys({"ctrl+Up"}));
    ASSERT_TRUE(app.waitForOutput("flagKeyCode [17, 38]", from)) << app.output().mid(from).toStdString();
    EXPECT_TRUE(app.waitForOutput("[TTS]:setRate:1.2", from, 10000)) << app.output().mid(from).toStdString();
    app.stop();
    EXPECT_EQ(linesStartingWith(app.output(), "[TTS]:setRate:"), QStringList{"[TTS]:setRate:1.2"})
        << app.output().toStdString();
}

} // namespace
