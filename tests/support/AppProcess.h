#pragma once

// The real app as a user starts it, on the X server that scripts/with-xvfb.sh provides, with a
// home of its own, and the xdotool steps a user's mouse and keyboard take on its window.

#include "ProcessTools.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

namespace app_process {

// The longest a start of the app is waited for, to its window or through the import of a small
// book named on its command line. On a loaded machine (two Debug suites at once beside
// `stress -c 4`, a load of three per core) starts have taken more than 30 s. tests/CMakeLists.txt
// gives it, and the time limit of every entry that starts the app is well above it.
#ifndef QUORVEL_APP_START_WAIT_S
#error "QUORVEL_APP_START_WAIT_S comes from tests/CMakeLists.txt: declare the test with quorvel_add_test(... WINDOWS)"
#endif
inline constexpr int kStartMs = QUORVEL_APP_START_WAIT_S * 1000;

// Why an end-to-end test cannot run here, or empty: it needs the X server of scripts/with-xvfb.sh,
// the given tools, the app's build folder and, with `sound`, the private sound server of the CTest
// fixture. scripts/setup.sh installs all of it, so a test fails on what is missing, never skips.
inline QString missingForDesktop(std::initializer_list<const char *> tools, bool sound = false)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X server (DISPLAY is not set); run it under scripts/with-xvfb.sh");
    for (const char *tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (scripts/setup.sh installs it)").arg(QLatin1String(tool));
    }
    const QString pulse = test_support::envPath("PULSE_SERVER");
    if (sound && !(pulse.startsWith(QLatin1String("unix:")) && QFileInfo::exists(pulse.mid(5))))
        return QStringLiteral("needs the private sound server of the CTest fixture sound_server (PULSE_SERVER is '%1')")
            .arg(pulse);
    if (test_support::envPath("QUORVEL_BIN_DIR").isEmpty())
        return QStringLiteral("needs QUORVEL_BIN_DIR (set by CTest)");
    return {};
}

inline std::optional<QString> xdotool(const QStringList &arguments)
{
    return process_tools::runTool(QStringLiteral("xdotool"), arguments);
}

// Types `text` on the focused window where no field of ours reports what it holds (a dialog of
// Qt's own). Only ASCII: xdotool types any other character by mapping it to a spare key for a
// moment, and a client may read that key before it has seen the mapping and lose it; for text
// that may hold such characters, App::type sees a loss and types it again.
inline bool typeAscii(const QString &text, int delayMs = 50)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return bool(xdotool({"type", "--delay", QString::number(delayMs), text}));
}

// A window's place on the screen and size, or nothing when it cannot be read.
inline std::optional<QRect> windowGeometry(const QString &window)
{
    const std::optional<QString> shell = xdotool({"getwindowgeometry", "--shell", window});
    if (!shell)
        return std::nullopt;
    const auto value = [&](const char *key) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\b%1=(-?\\d+)").arg(QLatin1String(key))).match(*shell);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

// The window manager's state atoms of a window (_NET_WM_STATE), such as
// "_NET_WM_STATE_MAXIMIZED_VERT"; nothing when they cannot be read.
inline std::optional<QStringList> windowStates(const QString &window)
{
    const std::optional<QString> shown =
        process_tools::runTool(QStringLiteral("xprop"), {"-id", window, "_NET_WM_STATE"});
    if (!shown)
        return std::nullopt;
    const qsizetype equals = shown->indexOf(QLatin1Char('='));
    QStringList atoms;
    if (equals >= 0) {
        for (const QString &atom : shown->mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            atoms.append(atom.trimmed());
    }
    atoms.removeAll(QString());
    return atoms;
}

// A user's drag on the screen that the app carries out itself (the mini window by its bar, a
// slider): the pointer rests at `from`, presses, moves through `through` and releases, at a
// user's pace. The app reads the moves in their order whenever it gets to them. A drag the
// window manager carries out goes through App::dragByWindowManager.
inline bool dragPointer(const QPoint &from, const QList<QPoint> &through)
{
    QStringList steps{"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2", "mousedown", "1",
                      "sleep", "0.3"};
    for (const QPoint &point : through)
        steps << "mousemove" << QString::number(point.x()) << QString::number(point.y()) << "sleep" << "0.15";
    steps << "sleep" << "0.2" << "mouseup" << "1";
    return bool(xdotool(steps));
}

// A process stopped as a busy one is (the app, the window manager): it reads nothing until it
// goes on, which it does at the latest when this ends.
class Stopped {
public:
    explicit Stopped(qint64 pid)
        : _pid(pid)
    {
        // Stopped once the system says so; the signal itself takes effect a moment later.
        _stopped = pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0
            && test_support::spinUntil([&] { return state() == 'T'; }, 10000);
    }
    ~Stopped() { goOn(); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

    bool stopped() const { return _stopped; }
    void goOn()
    {
        if (std::exchange(_stopped, false))
            ::kill(pid_t(_pid), SIGCONT);
    }

private:
    // The process's state letter in /proc ('T' while stopped).
    char state() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const qsizetype name = line.lastIndexOf(')');
        return name >= 0 && name + 2 < line.size() ? line.at(name + 2) : 0;
    }

    qint64 _pid;
    bool _stopped = false;
};

// The lines of the log that start with `prefix`, trimmed.
inline QStringList linesStartingWith(const QString &text, const QString &prefix)
{
    QStringList found;
    for (const QString &line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            found.append(trimmed);
    }
    return found;
}

// A user's home in a temporary folder, with the preferences of a returning user: the first-run
// guide, which covers the window, was seen before. Books go into a folder beside it.
class Home {
public:
    // `entries` adds preference entries in the file's own form ({"type": ..., "value": ...}).
    explicit Home(const QJsonObject &entries = {})
    {
        QJsonObject all{{"kAppFirstGuideKey", QJsonObject{{"type", "int"}, {"value", "1"}}}};
        for (auto it = entries.begin(); it != entries.end(); ++it)
            all.insert(it.key(), it.value());
        _valid = _dir.isValid() && QDir(_dir.path()).mkpath("home/.config/quorvel")
            && QDir(_dir.path()).mkpath("books")
            && write(configFile("preferences.json"),
                     QJsonDocument(QJsonObject{{"version", 1}, {"entries", all}}).toJson());
    }

    bool isValid() const { return _valid; }
    QString path() const { return QDir(_dir.path()).filePath("home"); }
    // A file beside the home, for what the test itself keeps.
    QString scratchFile(const QString &name) const { return QDir(_dir.path()).filePath(name); }
    // A file of the app's configuration folder.
    QString configFile(const QString &name) const { return QDir(path()).filePath(".config/quorvel/" + name); }

    // The text of a small book: its title, one chapter heading and one paragraph of `sentence`
    // said `times` times (long enough to fill the window's first page).
    static QString oneChapterText(const QString &title, const QString &heading, const QString &sentence, int times)
    {
        return title + '\n' + heading + '\n' + sentence.repeated(times) + '\n';
    }

    // Writes a book file and answers its path, or empty when it could not be written.
    QString addBook(const QString &fileName, const QString &text) const
    {
        const QString file = QDir(_dir.path()).filePath("books/" + fileName);
        return write(file, text.toUtf8()) ? file : QString();
    }

    // The entries of the preferences file as the app left it.
    QJsonObject preferences() const
    {
        QFile file(configFile("preferences.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("entries").toObject();
    }

    // The main window's bounds as the app last saved them, in logical pixels (rounded); nothing
    // when none are saved.
    std::optional<QRect> savedWindowBounds() const
    {
        const QJsonObject entries = preferences();
        const auto value = [&](const char *key) {
            return entries.value(QStringLiteral("%1/home/main").arg(QLatin1String(key))).toObject().value("value");
        };
        for (const char *key : {"kWindowLeft-", "kWindowTop-", "kWindowWidth-", "kWindowHeight-"}) {
            if (value(key).isUndefined())
                return std::nullopt;
        }
        const auto number = [&](const char *key) { return qRound(value(key).toString().toDouble()); };
        return QRect(number("kWindowLeft-"), number("kWindowTop-"), number("kWindowWidth-"), number("kWindowHeight-"));
    }

    // A book's description as the app stored it, in its file of its own beside the preferences
    // file, with the positions of the book's record laid over it, as the app reads it back.
    QJsonObject storedBook(const QString &name) const
    {
        const auto sha1 = [](const QString &text) {
            return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
        };
        QFile file(configFile("preferences.d/" + sha1("kBookInfoModelPrefixKey-" + name) + ".json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QJsonObject book = QJsonDocument::fromJson(file.readAll()).object();
        QFile record(configFile("positions/" + sha1(name) + ".json"));
        if (record.open(QIODevice::ReadOnly)) {
            const QJsonObject positions = QJsonDocument::fromJson(record.readAll()).object();
            if (positions.value("name").toString() == name) {
                for (auto it = positions.begin(); it != positions.end(); ++it)
                    book.insert(it.key(), it.value());
            }
        }
        return book;
    }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir _dir;
    bool _valid = false;
};

// The environment the app is started with: the X server's or Qt's offscreen platform, and
// `home` (the test's own when empty) with its XDG folders.
inline QProcessEnvironment appEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    // Qt's own dialogs, whatever desktop the tests are started from.
    env.remove("QT_QPA_PLATFORMTHEME");
    env.remove("XDG_CURRENT_DESKTOP");
    // The reader names the sentences it marks, to be compared with what is spoken, and the
    // text fields describe what they hold, for a test to see what it typed arrive.
    env.insert("QT_LOGGING_RULES", "quorvel.reader.marks.info=true;quorvel.textfield.info=true");
    if (!home.isEmpty()) {
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath(".config"));
        env.insert("XDG_DATA_HOME", QDir(home).filePath(".local/share"));
        env.insert("XDG_STATE_HOME", QDir(home).filePath(".local/state"));
        env.insert("XDG_CACHE_HOME", QDir(home).filePath(".cache"));
    }
    return env;
}

// A launch that is to end by itself (one that only answers its command line), with its standard
// output and error apart.
struct Ended {
    bool ended = false;
    bool normally = false;
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

// `environment`: the app's own (`appEnvironment`) when none is given.
inline Ended runToEnd(const QString &program, const QString &home, const QStringList &arguments,
                      int timeoutMs = kStartMs, const std::optional<QProcessEnvironment> &environment = std::nullopt)
{
    QProcess process;
    process.setProcessEnvironment(environment ? *environment : appEnvironment(home));
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Ended result;
    result.ended = process.waitForFinished(timeoutMs);
    result.elapsedMs = clock.elapsed();
    if (!result.ended)
        process_tools::endProcess(process);
    result.normally = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

class App {
public:
    // `home` empty: the test's own home, which the test command set up. Relative book paths are
    // taken from `workingDirectory` (the test's when empty).
    App(const QString &program, const QString &home, const QStringList &arguments = {},
        const QString &workingDirectory = {})
    {
        _process.setProcessEnvironment(appEnvironment(home));
        _process.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingDirectory.isEmpty())
            _process.setWorkingDirectory(workingDirectory);
        _process.start(program, arguments);
        _sinceStart.start();
    }

    ~App() { stop(); }

    // Ends the app by a signal, as the session does at logout.
    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        process_tools::endProcess(_process);
        _output += QString::fromUtf8(_process.readAll());
    }

    // Waits for the app to end on its own; false when it did not within `timeoutMs`.
    bool waitForExit(int timeoutMs = 15000)
    {
        const bool ended = test_support::spinUntil(
            [&] {
                _output += QString::fromUtf8(_process.readAll());
                return _process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        _output += QString::fromUtf8(_process.readAll());
        return ended;
    }

    qint64 pid() const { return _process.processId(); }
    int exitCode() const { return _process.exitCode(); }
    // Ended by returning from main, not by a signal or a crash.
    bool exitedNormally() const { return _process.exitStatus() == QProcess::NormalExit; }

    // Reads the output until `done` holds on it; false when the app ended or time ran out.
    bool waitUntil(const std::function<bool(const QString &)> &done, int timeoutMs)
    {
        return test_support::spinUntil(
                   [&] {
                       _output += QString::fromUtf8(_process.readAll());
                       return done(_output) || _process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && done(_output);
    }

    bool waitForOutput(const QString &line, qsizetype from = 0, int timeoutMs = 30000)
    {
        return waitUntil([&](const QString &output) { return output.indexOf(line, from) >= 0; }, timeoutMs);
    }

    // A book from the command line is imported and shown in place of the welcome page, and the
    // window is on the screen, within kStartMs of the start; otherwise the failure says what was
    // missing and how the app stands.
    testing::AssertionResult waitForImportedBook()
    {
        const QDeadlineTimer deadline(kStartMs - _sinceStart.elapsed());
        const auto left = [&] { return int(std::max<qint64>(0, deadline.remainingTime())); };
        const auto missing = [this](const QString &what) {
            return testing::AssertionFailure() << "no " << what.toStdString() << " " << _sinceStart.elapsed() / 1000
                                               << " s after the start; the app " << processState().toStdString();
        };
        const QString shown = QStringLiteral("[ReaderApp] main window shown");
        const QString imported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
        const QString hidden = QStringLiteral("welcome status WelcomeStatus.hide");
        if (!waitForOutput(shown, 0, left()))
            return missing(QStringLiteral("\"%1\"").arg(shown));
        if (!waitForOutput(imported, 0, left()))
            return missing(QStringLiteral("\"%1\"").arg(imported));
        if (!waitForOutput(hidden, _output.indexOf(imported), left()))
            return missing(QStringLiteral("\"%1\" after the import").arg(hidden));
        if (visibleWindow().isEmpty())
            return missing(QStringLiteral("visible window"));
        return testing::AssertionSuccess();
    }

    // How the app's process stands, for a failure message.
    QString processState() const
    {
        switch (_process.state()) {
        case QProcess::Starting:
            return QStringLiteral("is still being started");
        case QProcess::Running:
            return QStringLiteral("runs (process %1)").arg(pid());
        case QProcess::NotRunning:
            break;
        }
        if (_process.error() == QProcess::FailedToStart)
            return QStringLiteral("did not start: ") + _process.errorString();
        if (_process.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("was ended by a signal or crashed");
        return QStringLiteral("ended with exit code %1").arg(exitCode());
    }

    // Lets the app run for `ms` while its output is read.
    void runFor(int ms)
    {
        test_support::spinUntil(
            [&] {
                _output += QString::fromUtf8(_process.readAll());
                return false;
            },
            ms);
    }

    // Where the output stands now; later waits look beyond it.
    qsizetype mark()
    {
        _output += QString::fromUtf8(_process.readAll());
        return _output.size();
    }

    const QString &output() const { return _output; }

    // The app's visible window on the X server, or empty when none showed within `timeoutMs`.
    QString visibleWindow(int timeoutMs = 20000)
    {
        if (!_window.isEmpty())
            return _window;
        test_support::spinUntil(
            [&] {
                const std::optional<QString> found =
                    xdotool({"search", "--onlyvisible", "--pid", QString::number(pid())});
                if (found && !found->trimmed().isEmpty())
                    _window = found->trimmed().split('\n').first();
                return !_window.isEmpty();
            },
            timeoutMs);
        return _window;
    }

    // The app's one visible window now, looked up again: the window may be made anew when its
    // kind changes (the mini window); empty when none shows.
    QString shownWindow()
    {
        const std::optional<QString> found = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid())});
        return found ? found->trimmed().split('\n').value(0) : QString();
    }

    // The place and size of the app's one visible window once it has `size` (a window made anew,
    // or grown or shrunk as a panel opens); the last one seen, or nothing, when it had not within
    // `timeoutMs`.
    std::optional<QRect> waitForShownSize(const QSize &size, int timeoutMs = 30000)
    {
        std::optional<QRect> geometry;
        test_support::spinUntil(
            [&] {
                mark();
                geometry = windowGeometry(shownWindow());
                return geometry && geometry->size() == size;
            },
            timeoutMs);
        return geometry;
    }

    // The place and size of the app's one visible window once they are `geometry` (a move or
    // resize the window manager makes is done); the last ones seen, or nothing, when they were
    // not within `timeoutMs`.
    std::optional<QRect> waitForShownGeometry(const QRect &geometry, int timeoutMs = 30000)
    {
        std::optional<QRect> seen;
        test_support::spinUntil(
            [&] {
                mark();
                seen = windowGeometry(shownWindow());
                return seen == geometry;
            },
            timeoutMs);
        return seen;
    }

    // A user's drag that the window manager carries out (the title bar's move, an edge's
    // resize): the pointer presses at `from` and goes through `through`, on the screen. The app
    // hands the press to the window manager after `handedOverAfter` steps of the way (0: at the
    // press, as an edge does; the title bar once the way passed the drag distance); the way goes
    // on once the app has logged that the window manager took it. The button is released once
    // the window shows `expected`, so the window manager has had the pointer, and then the app
    // must log that it saw the button up. Empty when all of it happened; otherwise what did not.
    QString dragByWindowManager(const QPoint &from, const QList<QPoint> &through, qsizetype handedOverAfter,
                                const QRect &expected)
    {
        const qsizetype start = mark();
        const auto moveTo = [](const QPoint &point) {
            return bool(xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())}));
        };
        if (!moveTo(from) || !xdotool({"mousedown", "1"}))
            return QStringLiteral("xdotool could not press at %1,%2").arg(from.x()).arg(from.y());
        QString problem;
        for (qsizetype step = 0; step <= through.size() && problem.isEmpty(); ++step) {
            if (step == handedOverAfter) {
                const QString said = waitForHandOver(start);
                if (said.isEmpty())
                    problem = QStringLiteral("the app logged no hand-over of the press to the window manager:\n")
                        + _output.mid(start);
                else if (said.contains(QLatin1String("not handed")) || !said.endsWith(QLatin1String(": taken")))
                    problem = said;
            }
            if (problem.isEmpty() && step < through.size() && !moveTo(through.at(step)))
                problem = QStringLiteral("xdotool could not move the pointer");
        }
        // The window manager follows the pointer's moves once it has taken it, which may be
        // after the last one: the pointer moves a pixel and back until the window shows it.
        const QPoint last = through.isEmpty() ? from : through.last();
        std::optional<QRect> seen;
        QDeadlineTimer deadline(30000);
        while (problem.isEmpty() && (seen = waitForShownGeometry(expected, 2000)) != expected) {
            if (deadline.hasExpired()) {
                problem = QStringLiteral("the window did not follow the drag: it shows %1 instead of %2")
                              .arg(QString::fromStdString(testing::PrintToString(seen)),
                                   QString::fromStdString(testing::PrintToString(expected)));
            } else if (!moveTo(last + QPoint(1, 0)) || !moveTo(last)) {
                problem = QStringLiteral("xdotool could not move the pointer");
            }
        }
        xdotool({"mouseup", "1"});
        if (problem.isEmpty() && !waitForOutput(QStringLiteral(" ended: the button is up"), start, 30000))
            problem = QStringLiteral("the app did not log that the button went up:\n") + _output.mid(start);
        return problem;
    }

    // The app's word, after `from`, on handing the press under way to the window manager (or
    // not): "[PageContainer] window move handed to the window manager: taken"; empty when it
    // said none within `timeoutMs`.
    QString waitForHandOver(qsizetype from, int timeoutMs = 30000)
    {
        static const QRegularExpression handOver(
            QStringLiteral("\\[PageContainer\\] window (move|resize) (not )?handed to the window manager: [^\\n]*\\n"));
        QRegularExpressionMatch said;
        waitUntil([&](const QString &output) { return (said = handOver.match(output, from)).hasMatch(); }, timeoutMs);
        return said.hasMatch() ? said.captured(0).trimmed() : QString();
    }

    // Waits until the app shows `count` visible windows (its window and its dialogs); the newest
    // one, or empty.
    QString waitForWindows(qsizetype count, int timeoutMs = 20000)
    {
        QStringList shown;
        test_support::spinUntil(
            [&] {
                const std::optional<QString> found =
                    xdotool({"search", "--onlyvisible", "--pid", QString::number(pid())});
                shown = found ? found->trimmed().split('\n', Qt::SkipEmptyParts) : QStringList();
                return shown.size() == count;
            },
            timeoutMs);
        return shown.size() == count ? shown.last() : QString();
    }

    // The window's size, or nothing when it cannot be read.
    std::optional<QSize> windowSize()
    {
        const std::optional<QString> geometry =
            xdotool({"getwindowgeometry", "--shell", visibleWindow()});
        if (!geometry)
            return std::nullopt;
        const QRegularExpressionMatch width = QRegularExpression("WIDTH=(\\d+)").match(*geometry);
        const QRegularExpressionMatch height = QRegularExpression("HEIGHT=(\\d+)").match(*geometry);
        if (!width.hasMatch() || !height.hasMatch())
            return std::nullopt;
        return QSize(width.captured(1).toInt(), height.captured(1).toInt());
    }

    // A click at a point of the window, the pointer moved there at once; button 1 is the left one,
    // 3 the right one.
    bool click(int x, int y, int button = 1)
    {
        return bool(xdotool({"mousemove", "--window", visibleWindow(), QString::number(x), QString::number(y),
                             "click", QString::number(button)}));
    }

    // Keys as xdotool names them ("space", "Down", "ctrl+f"), pressed in order on the focused window.
    bool keys(const QStringList &names)
    {
        return focus() && bool(xdotool(QStringList{"key", "--delay", "50"} + names));
    }

    // Types `text` into the focused field and waits until the field holds all of it. A character
    // lost on the way (xdotool types one outside ASCII by mapping it to a spare key for a moment,
    // and the app may read that key before it has seen the mapping) is typed again: everything is
    // selected and the text typed over it, up to three times. When the field never held the
    // text, `typingProblem` says what it held. `delayMs` lies between two keys.
    bool type(const QString &text, int delayMs = 50)
    {
        _typingProblem.clear();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const qsizetype from = mark();
            if (!focus() || (attempt > 0 && !xdotool({"key", "ctrl+a"}))
                || !xdotool({"type", "--delay", QString::number(delayMs), text}))
                return false;
            if (waitForField(text, from))
                return true;
        }
        return false;
    }

    // Waits until the field that changed last after `from` holds `text`, by what the fields log
    // (its length and the start of its SHA-256); false when it did not within `timeoutMs`, and
    // `typingProblem` says what it held instead.
    bool waitForField(const QString &text, qsizetype from, int timeoutMs = 10000)
    {
        const QString expected = fieldDescription(text);
        std::optional<QString> held;
        const bool holds = waitUntil(
            [&](const QString &output) {
                held = fieldText(output, from);
                return held == expected;
            },
            timeoutMs);
        _typingProblem = holds ? QString()
                               : QStringLiteral("typed \"%1\" (%2), but the field holds %3")
                                     .arg(text, expected, held.value_or(QStringLiteral("nothing that was logged")));
        return holds;
    }

    const QString &typingProblem() const { return _typingProblem; }

private:
    // How a field's log line describes `text`.
    static QString fieldDescription(const QString &text)
    {
        return QStringLiteral("%1 characters, sha256 %2")
            .arg(text.toUcs4().size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)));
    }

    // What the field that changed last after `from` holds, from the whole lines the fields log.
    static std::optional<QString> fieldText(const QString &output, qsizetype from)
    {
        static const QString prefix = QStringLiteral("quorvel.textfield: ");
        static const QString holds = QStringLiteral(" holds ");
        const qsizetype end = output.lastIndexOf('\n');
        if (end < from)
            return std::nullopt;
        const QStringList lines = output.mid(from, end - from).split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const qsizetype at = line->indexOf(holds);
            if (line->startsWith(prefix) && at >= 0)
                return line->mid(at + holds.size()).trimmed();
        }
        return std::nullopt;
    }

    // Without a window manager activation may fail; plain input focus is all keys need.
    bool focus() { return bool(xdotool({"windowfocus", "--sync", visibleWindow()})); }

    QProcess _process;
    QElapsedTimer _sinceStart;
    QString _output;
    QString _window;
    QString _typingProblem;
};

inline QImage grabWindow(const QString &window);

// Where a picture for review goes: the build folder's screenshots/.
inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    dir.mkpath(QStringLiteral("screenshots"));
    return dir.absoluteFilePath(QStringLiteral("screenshots/") + name);
}

// What a wait on the window's picture saw.
struct Seen {
    // The picture that met the wait; null when none did in time.
    QImage image;
    // Then what was awaited, what the last picture showed instead and where it was kept.
    QString failure;

    explicit operator bool() const { return !image.isNull(); }
};

// A wait on the window's picture for what the next step needs to see there.
struct PictureWait {
    // What is awaited, for the failure message: "the settings panel open".
    QString what{};
    // What the picture must show; anything when empty.
    std::function<bool(const QImage &)> ready{};
    // A region that must look alike in three pictures in a row (an animation, a scroll or a new
    // layout has ended); none when empty. Two alike could be one late frame of a busy machine.
    QRect still{};
    // The window to picture; the app's main window when empty.
    QString window{};
    int timeoutMs = 30000;
};

// Takes pictures of the window until one meets `wait`. On a time-out the last picture is kept
// beside the screenshots, and the failure says what it showed.
inline Seen waitForPicture(App &app, const PictureWait &wait)
{
    constexpr int kAlike = 3;
    Seen seen;
    QImage last;
    QImage previous;
    int alike = 0;
    bool everReady = false;
    test_support::spinUntil(
        [&] {
            app.mark();
            const QImage shot = grabWindow(wait.window.isEmpty() ? app.visibleWindow() : wait.window);
            if (shot.isNull())
                return false;
            last = shot;
            const bool ready = !wait.ready || wait.ready(shot);
            everReady = everReady || ready;
            if (!wait.still.isEmpty()) {
                const QImage part = shot.copy(wait.still);
                alike = !previous.isNull() && part == previous ? alike + 1 : 1;
                previous = part;
                if (alike < kAlike)
                    return false;
            }
            if (!ready)
                return false;
            seen.image = shot;
            return true;
        },
        wait.timeoutMs);
    if (seen)
        return seen;
    QString name = QStringLiteral("waited-for-") + wait.what;
    for (QChar &c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    const QString kept = screenshotPath(name.left(80) + QStringLiteral(".png"));
    QString instead;
    if (last.isNull())
        instead = QStringLiteral("no picture of the window could be taken");
    else if (!everReady)
        instead = QStringLiteral("no picture showed it");
    else
        instead = QStringLiteral("it showed it only while still changing");
    if (!last.isNull() && !last.save(kept))
        instead += QStringLiteral(" (the last picture could not be kept)");
    seen.failure = QStringLiteral("waited %1 s for %2, but %3; the last picture: %4")
                       .arg(wait.timeoutMs / 1000)
                       .arg(wait.what, instead, kept);
    return seen;
}

// For PictureWait::ready: the settings panel's first-time guide shown, which dims the window
// left of the panel, its bottom-left corner too.
inline bool settingsGuideShown(const QImage &shot)
{
    return QColor(screen_regions::commonColour(shot, QRect(4, shot.height() - 40, 30, 30))).lightness() < 150;
}

// For PictureWait::ready: the mini window's bar drawn, white with its green outline and play
// button (the voice's disc beside them has the voice's colours).
inline bool miniBarDrawn(const QImage &bar)
{
    return bar.pixelColor(120, 6) == QColor(255, 255, 255) && bar.pixelColor(218, 24).green() > 150
        && bar.pixelColor(154, 24).green() > 150;
}

// For PictureWait::ready: `region` looks unlike it does in `before` (a panel opened over it, a
// dialog drawn, a list scrolled), by a mean grey difference above `by`.
inline std::function<bool(const QImage &)> changedFrom(const QImage &before, const QRect &region, double by = 3)
{
    const QImage was = before.copy(region);
    return [was, region, by](const QImage &shot) {
        return screen_regions::meanDifference(shot.copy(region), was) > by;
    };
}

// For PictureWait::ready: `region` shows what `looks` shows, to a mean grey difference below
// `within`.
inline std::function<bool(const QImage &)> showsAt(const QRect &region, const QImage &looks, double within = 8)
{
    return [region, looks, within](const QImage &shot) {
        return screen_regions::meanDifference(shot.copy(region), looks) < within;
    };
}

// A picture of the whole screen for review, in the build folder's screenshots/ (needs
// ImageMagick's `import`; without it nothing is taken and the test goes on).
inline void screenshot(const QString &name)
{
    if (QStandardPaths::findExecutable("import").isEmpty())
        return;
    process_tools::runTool("import", {"-window", "root", screenshotPath(name)});
}

// The window's pixels as the X server shows them, or a null image when `import` failed.
inline QImage grabWindow(const QString &window)
{
    QProcess tool;
    tool.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return QImage();
    return QImage::fromData(tool.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// The confirm button of the alert on the window, found by its green in the middle of the window
// (the alert's panel, 400 wide, is centred); nothing when no alert is drawn there. The button is
// the one patch of that green as large as a button: the same green behind the panel (the loading
// notice's ring and picture; the dialog does not darken the window) would otherwise widen it and
// move its centre off it.
inline std::optional<QRect> alertConfirmButton(const QString &window)
{
    const QImage image = grabWindow(window);
    if (image.isNull())
        return std::nullopt;
    const QRect panelArea = QRect(image.width() / 2 - 200, image.height() / 2 - 150, 400, 300) & image.rect();
    const auto green = [&](const QPoint &at) {
        return panelArea.contains(at) && image.pixel(at) == qRgb(0x00, 0xB8, 0x6F);
    };
    std::vector<bool> seen(std::size_t(panelArea.width()) * std::size_t(panelArea.height()));
    const auto visit = [&](const QPoint &at) {
        const std::size_t index = std::size_t(at.y() - panelArea.top()) * std::size_t(panelArea.width())
            + std::size_t(at.x() - panelArea.left());
        const bool first = !seen[index];
        seen[index] = true;
        return first;
    };
    for (int y = panelArea.top(); y <= panelArea.bottom(); ++y) {
        for (int x = panelArea.left(); x <= panelArea.right(); ++x) {
            if (!green({x, y}) || !visit({x, y}))
                continue;
            // The patch this pixel lies in, its neighbours of the same green followed.
            QRect patch;
            std::vector<QPoint> todo{{x, y}};
            while (!todo.empty()) {
                const QPoint at = todo.back();
                todo.pop_back();
                patch |= QRect(at, QSize(1, 1));
                for (const QPoint &next : {at + QPoint(1, 0), at - QPoint(1, 0), at + QPoint(0, 1), at - QPoint(0, 1)}) {
                    if (green(next) && visit(next))
                        todo.push_back(next);
                }
            }
            // The button is 100 by 36; its rounded corners are blended.
            if (patch.width() >= 90 && patch.height() >= 30)
                return patch;
        }
    }
    return std::nullopt;
}

// The confirm button of the alert once one is drawn on the window; nothing when none was within
// `timeoutMs`.
inline std::optional<QRect> waitForAlert(App &app, int timeoutMs = 30000)
{
    std::optional<QRect> button;
    const QString window = app.visibleWindow();
    test_support::spinUntil([&] { return bool(button = alertConfirmButton(window)); }, timeoutMs);
    return button;
}

// Answers the alert on screen with "确认" or, 124 to its right, "取消", once it is drawn; false
// when none was within `timeoutMs`.
inline bool answerAlert(App &app, bool confirm, int timeoutMs = 30000)
{
    const std::optional<QRect> button = waitForAlert(app, timeoutMs);
    return button && app.click(button->center().x() + (confirm ? 0 : 124), button->center().y());
}

} // namespace app_process
