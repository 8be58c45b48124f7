#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QApplication>

#include <cstdio>

namespace {

void logLine(const QString &line)
{
    std::fprintf(stdout, "[Host] %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

// The desktop host: makes the application, loads the plug-in libraries that lie in its
// "plugins" folder, then hands over to the application module.
int main(int argc, char **argv)
{
    // A widget application: the open-file dialog is a widget dialog where the desktop has
    // none of its own.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    const QDir binDir(QCoreApplication::applicationDirPath());
    host::LibraryLoader loader;
    int exitCode = 1;
    {
        host::HostContext context;
        context.installInputFilter();
        context.startPowerSource();
        loader.loadPlugins(binDir.filePath(QStringLiteral("plugins")).toStdString(),
                           context.registrar());

        const QString appPath = binDir.filePath(QStringLiteral("libreader_app.so"));
        QvAppMainFunction appMain = loader.loadApplication(appPath.toStdString());
        if (!appMain) {
            logLine(QStringLiteral("the application module could not be loaded from ") + appPath);
            return 1;
        }
        exitCode = appMain(context.handle(), argc, argv);
    }
    // Every object the libraries made is gone with the context; only now may they unload.
    loader.unloadAll();
    return exitCode;
}
