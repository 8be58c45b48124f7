#include "Display.h"
#include "embedding/CommandLine.h"
#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void logLine(const QString &line)
{
    std::fprintf(stdout, "[Host] %s\n", qPrintable(line));
    std::fflush(stdout);
}

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// SIGTERM (logout, shutdown, `kill`) and SIGINT (Ctrl+C) quit the way closing the window does,
// so the last position is saved and speech stops. The handler only writes to a pipe; the event
// loop does the rest. A second signal while quitting ends the process the ordinary way.
void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine(QStringLiteral("no pipe for the termination signals; they end the app at once"));
        return;
    }
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) == 1) {
        }
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        logLine(byte == SIGTERM ? QStringLiteral("SIGTERM received: quitting")
                                : QStringLiteral("SIGINT received: quitting"));
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Prints what the command line asks for instead of a run, and answers the exit code; none for a run.
std::optional<int> answer(const host::CommandLine &commandLine)
{
    switch (commandLine.action) {
    case host::CommandLine::Action::run:
        break;
    case host::CommandLine::Action::help:
    case host::CommandLine::Action::version:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case host::CommandLine::Action::refuse:
        std::fputs(qPrintable(commandLine.text), stderr);
        return host::CommandLine::kUsageExitCode;
    }
    return std::nullopt;
}

} // namespace

// The desktop host: makes the application, loads the plug-in libraries that lie in its
// "plugins" folder, then hands over to the application module.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // Answered before anything loads or starts, also when another quorvel runs: a launch that
    // asked for help, or was mistyped, hands nothing over. Read before a display is needed, so a
    // terminal with none gets the same answer: such a launch makes an application object that
    // needs no display.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const host::CommandLine given = host::CommandLine::parse(raw);
    if (given.action != host::CommandLine::Action::run) {
        QCoreApplication answering(argc, argv);
        return answer(host::CommandLine::parse(QCoreApplication::arguments())).value_or(0);
    }
    // With no display a launch may still hand its files to the app that runs, over a socket
    // that needs none: the module is started on an application object that needs none either,
    // and does nothing else. Qt would end the process at its first try to open one.
    const bool display = host::canOpenDisplay(given);
    // A widget application: the open-file dialog is a widget dialog where the desktop has
    // none of its own.
    const std::unique_ptr<QCoreApplication> app =
        display ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const host::CommandLine commandLine = host::CommandLine::parse(QCoreApplication::arguments());
    if (const std::optional<int> exitCode = answer(commandLine))
        return *exitCode;
    if (display)
        quitOnTerminationSignals(*app);

    const QDir binDir(QCoreApplication::applicationDirPath());
    host::LibraryLoader loader;
    int exitCode = 1;
    {
        host::HostContext context;
        if (display) {
            context.installInputFilter();
            context.startPowerSource();
            loader.loadPlugins(binDir.filePath(QStringLiteral("plugins")).toStdString(),
                               context.registrar());
        }

        const QString appPath = binDir.filePath(QStringLiteral("libreader_app.so"));
        QvAppMainFunction appMain = loader.loadApplication(appPath.toStdString());
        if (!appMain) {
            logLine(QStringLiteral("the application module could not be loaded from ") + appPath);
            return 1;
        }
        // The module is handed the files alone, each after "--", however its name starts.
        std::vector<QByteArray> arguments;
        for (const QString &argument : host::CommandLine::naming(QCoreApplication::arguments().constFirst(),
                                                                 commandLine.files))
            arguments.push_back(argument.toLocal8Bit());
        std::vector<char *> appArgv;
        for (QByteArray &argument : arguments)
            appArgv.push_back(argument.data());
        appArgv.push_back(nullptr);
        exitCode = appMain(context.handle(), int(arguments.size()), appArgv.data());
    }
    // Every object the libraries made is gone with the context; only now may they unload.
    loader.unloadAll();
    return exitCode;
}
