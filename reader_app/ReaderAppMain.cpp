#include "base/tts/player/FetchedAudioFiles.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/index/Index.h"
#include "embedding/CommandLine.h"
#include "embedding/HostContext.h"
#include "embedding/PluginApi.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/AppHost.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/QtWindowManager.h"
#include "framework/core/SingleInstance.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/Workers.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>

#include <cstdio>

namespace {

// A later launch's files are imported as if named on the command line, and the window comes to
// the front as it is: maximised, or the mini window. Answers whether they are kept on the disk.
bool takeLaunch(const QStringList &paths)
{
    Console::log(QStringLiteral("[ReaderApp] a later launch handed over %1 file(s)").arg(paths.size()));
    const bool kept = FileManageViewModel::importLaunchPaths(paths);
    if (QQuickWindow *window = QtWindowManager::instance().window()) {
        // QWindow::show() would make a shown window normal; a minimised one gets back the state
        // it had.
        if (window->windowStates().testFlag(Qt::WindowMinimized))
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        if (!window->isVisible())
            window->show();
        window->raise();
        window->requestActivate();
    }
    return kept;
}

// Our folders, which an earlier version made readable by others, are the user's alone; what is
// in them is out of others' reach with them.
void narrowOwnFolders()
{
    const QStringList folders = {
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
        BookPositions::folderPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
    };
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            FileUtil::narrowToOwner(folder);
    }
}

// Why a launch with no display ends, and what it leaves undone.
QString noDisplayText(const QStringList &paths)
{
    if (paths.isEmpty())
        return QStringLiteral("quorvel: no display could be opened; not started");
    return QStringLiteral("quorvel: no display could be opened, and no quorvel runs to take the files; not imported: ")
        + paths.join(QStringLiteral(", "));
}

} // namespace

// The application module's entry. The host has made the application object and registered
// the plug-ins; this runs the start-up sequence and the event loop.
QV_EXPORT int ReaderAppMain(QvHostRef hostRef, int argc, char **argv)
{
    host::HostContext *context = host::HostContext::fromHandle(hostRef);
    if (!context || !QCoreApplication::instance())
        return 1;
    // The host found no display: this launch may only hand its files to an app that runs.
    const bool display = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // Book files named on the command line are imported as if picked in the dialog. The host
    // has answered everything else the line may ask.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QStringList launchPaths = host::CommandLine::parse(arguments).files;

    // Decided before anything opens the preference store.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    switch (instance.claim(launchPaths, display)) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::Refused:
        std::fprintf(stderr, "%s\n", qPrintable(instance.failure()));
        return 1;
    case SingleInstance::Outcome::NoneRunning:
        std::fprintf(stderr, "%s\n", qPrintable(noDisplayText(launchPaths)));
        return 1;
    }
    instance.setReceiver(takeLaunch);

    AppHost::attach(context);
    narrowOwnFolders();
    // What a killed run was playing stays otherwise; a file another running instance plays is
    // locked and stays.
    FetchedAudioFiles::removeLeftovers();
    // What a killed run was writing of the store stays otherwise; another run that writes it
    // holds the lock.
    if (instance.holdsLock())
        Preferences::instance().removeLeftoverWrites();
    FileManageViewModel::setLaunchPaths(launchPaths);
    BookTextCache::removeStaleInBackground();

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
    // Book work not begun is dropped; what runs ends before anything it may use goes. Its
    // awaiters are not resumed: nothing is left to show their results.
    Index::workerPool().stop();
    // The text cache an import or opening began is finished, so the next start reads it.
    BookTextCache::waitForWrites();
    AppHost::attach(nullptr);
    return exitCode;
}
