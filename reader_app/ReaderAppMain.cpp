#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/index/Index.h"
#include "embedding/HostContext.h"
#include "embedding/PluginApi.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/AppHost.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/QtWindowManager.h"
#include "framework/utils/Console.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

// The application module's entry. The host has made the application object and registered
// the plug-ins; this runs the start-up sequence and the event loop.
QV_EXPORT int ReaderAppMain(QvHostRef hostRef, int argc, char **argv)
{
    host::HostContext *context = host::HostContext::fromHandle(hostRef);
    if (!context || !QGuiApplication::instance())
        return 1;
    AppHost::attach(context);
    // Book files named on the command line are imported as if picked in the dialog.
    QStringList launchPaths;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1Char('-')))
            launchPaths.append(argument);
    }
    FileManageViewModel::setLaunchPaths(launchPaths);

    int exitCode = 0;
    {
        QQmlEngine engine;
        QtWindowManager::instance().ensureInitialized();
        QQuickWindow *window = QtWindowManager::instance().window();
        QObject::connect(window, &QWindow::visibleChanged, window, [window] {
            if (window->isVisible())
                Console::log(QStringLiteral("[ReaderApp] main window shown"));
        });
        runDetached(Index::main(engine), QStringLiteral("[ReaderApp] start-up failed: "));
        exitCode = QGuiApplication::exec();
        AppProviders::reset();
    }
    Preferences::instance().flush();
    AppHost::attach(nullptr);
    return exitCode;
}
