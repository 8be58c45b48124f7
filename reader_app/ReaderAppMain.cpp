#include "embedding/HostContext.h"
#include "embedding/PluginApi.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

// The application module's entry. The host has made the application object and registered
// the plug-ins; this builds the user interface and runs the event loop.
QV_EXPORT int ReaderAppMain(QvHostRef hostRef, int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    host::HostContext *context = host::HostContext::fromHandle(hostRef);
    if (!context || !QGuiApplication::instance())
        return 1;

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine,
                     [](QObject *object, const QUrl &) {
                         if (!object) {
                             std::fprintf(stdout, "[ReaderApp] the main window could not be made\n");
                             std::fflush(stdout);
                             QCoreApplication::exit(1);
                             return;
                         }
                         auto *window = qobject_cast<QQuickWindow *>(object);
                         if (!window)
                             return;
                         auto announce = [window] {
                             if (window->isVisible()) {
                                 std::fprintf(stdout, "[ReaderApp] main window shown\n");
                                 std::fflush(stdout);
                             }
                         };
                         if (window->isVisible())
                             announce();
                         else
                             QObject::connect(window, &QWindow::visibleChanged, window, announce);
                     });
    engine.load(QUrl(QStringLiteral("qrc:/Quorvel/Reader/qml/Main.qml")));
    return QGuiApplication::exec();
}
