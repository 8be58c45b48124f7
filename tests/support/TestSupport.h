#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <string>
#include <utility>

#include <signal.h>
#include <sys/stat.h>

namespace test_support {

// Built with AddressSanitizer or ThreadSanitizer (scripts/run-sanitized.sh,
// scripts/run-thread-sanitized.sh), where a test runs many times slower: a sweep whose size
// proves nothing about memory or threads tries fewer values there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Sets an environment variable for the life of the object; the earlier value, or its absence,
// comes back.
class ScopedEnv {
public:
    ScopedEnv(QByteArray name, const QByteArray &value)
        : _name(std::move(name)), _saved(qgetenv(_name.constData())), _had(qEnvironmentVariableIsSet(_name.constData()))
    {
        qputenv(_name.constData(), value);
    }
    ~ScopedEnv()
    {
        if (_had)
            qputenv(_name.constData(), _saved);
        else
            qunsetenv(_name.constData());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const QByteArray _name;
    const QByteArray _saved;
    const bool _had;
};

// Spins the event loop until `done` holds or `timeoutMs` passes; answers whether it held.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the disabled test `filter` of this test binary in a child with `environment`, waits up to
// a minute for it to print the line `line`, lets it run `delayMs` more and kills it: a kill at a
// moment the child names. `said` is all it printed.
struct KilledChild {
    bool reached = false;
    QByteArray said;
};
inline KilledChild killChildAfter(const QString &filter, const QProcessEnvironment &environment,
                                  const QByteArray &line, int delayMs)
{
    KilledChild result;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted())
        return result;
    const QByteArray awaited = line + '\n';
    spinUntil(
        [&] {
            result.said += child.readAllStandardOutput();
            return result.said.contains(awaited) || child.state() == QProcess::NotRunning;
        },
        60000);
    QThread::msleep(delayMs);
    // A child that has ended has no id: kill(0) would kill this test's own process group.
    if (child.state() != QProcess::NotRunning)
        ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    result.said += child.readAllStandardOutput();
    result.reached = result.said.contains(awaited);
    return result;
}

// The folder named by an environment variable that CTest sets, or empty.
inline QString envPath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// The one reason a test may skip: the fixtures kept beside the checkout (QUORVEL_FIXTURES_DIR)
// are absent. scripts/run-tests.sh accepts skips whose reason starts with this text and fails on
// any other; a missing tool or server is a failure, never a skip.
inline constexpr char kFixturesAbsent[] = "fixtures absent: ";

// `root` and every folder and file in it whose rights reach the group or others, each as its
// mode and path on a line; symbolic links are not followed.
inline std::string openToOthers(const QString &root)
{
    QStringList paths{root};
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(entries.next());
    QStringList open;
    for (const QString &path : paths) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode)
            && (info.st_mode & 077) != 0)
            open.append(QString::asprintf("%04o ", unsigned(info.st_mode & 07777)) + path);
    }
    return open.join('\n').toStdString();
}

} // namespace test_support
