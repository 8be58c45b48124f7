#include "AudioEndpoints.h"
#include "PulseEndpointWatcher.h"

#include <QGuiApplication>
#include <QObject>

#include <atomic>

namespace remote_command {

namespace {

// Follows the application state on the UI thread, so other threads can read it without
// touching Qt.
class ApplicationActiveTest final : public ForegroundTest {
public:
    ApplicationActiveTest()
    {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        _active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        QObject::connect(app, &QGuiApplication::applicationStateChanged, &_context,
                         [this](Qt::ApplicationState state) {
                             _active = state == Qt::ApplicationActive;
                         });
    }

    bool ourWindowInFront() const override { return _active; }

private:
    QObject _context;
    std::atomic<bool> _active{false};
};

} // namespace

AudioFacilities linuxAudioFacilities()
{
    AudioFacilities facilities;
    facilities.createWatcher = [] { return connectPulseEndpointWatcher(); };
    facilities.createForegroundTest = [] { return std::make_unique<ApplicationActiveTest>(); };
    return facilities;
}

} // namespace remote_command
