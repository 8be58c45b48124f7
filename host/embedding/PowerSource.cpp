#include "embedding/PowerSource.h"

#include "embedding/PluginRegistrar.h"
#include "embedding/UiTaskQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdio>

namespace host {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// A suspend's handling may take a few hand-overs between the plug-ins and the application,
// each one more turn of the UI queue; the inhibitor is given back when the queue has run
// dry or after this many turns, whichever comes first.
constexpr int kReleaseTurns = 16;

void logLine(const QString &line)
{
    std::fprintf(stdout, "[Host] %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

class PowerSource::Watcher : public QObject {
    Q_OBJECT

public:
    Watcher(PluginRegistrar &registrar, UiTaskQueue &queue, QDBusConnection bus)
        : _registrar(registrar), _queue(queue), _bus(std::move(bus))
    {
    }

    void start()
    {
        if (!_bus.isConnected()) {
            logLine(QStringLiteral("no system bus: suspend is not watched"));
            return;
        }
        // Only logind's own name may announce a suspend.
        _bus.connect(kLogin1, kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
        takeInhibitor();
    }

private slots:
    void onPrepareForSleep(bool sleeping)
    {
        _sleeping = sleeping;
        if (sleeping) {
            _registrar.feedPowerEvent(WindowEvent::Type::Suspend);
            releaseWhenHandled(kReleaseTurns);
        } else {
            _registrar.feedPowerEvent(WindowEvent::Type::Resume);
            takeInhibitor();
        }
    }

private:
    void takeInhibitor()
    {
        if (_inhibitor.isValid() || _inhibiting)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kManager,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << QStringLiteral("Quorvel")
             << QStringLiteral("Pausing speech before the computer sleeps")
             << QStringLiteral("delay");
        _inhibiting = true;
        auto *pending = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher *finished) {
                    finished->deleteLater();
                    _inhibiting = false;
                    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                    if (reply.isError()) {
                        logLine(QStringLiteral("no sleep inhibitor: ") + reply.error().message());
                        return;
                    }
                    // Taken while a suspend is already under way: holding it would only
                    // keep the computer waiting.
                    if (!_sleeping)
                        _inhibitor = reply.value();
                });
    }

    // Runs after what the suspend set going on the UI queue, then closes the inhibitor.
    void releaseWhenHandled(int turnsLeft)
    {
        _queue.post([this, alive = std::weak_ptr<bool>(_alive), turnsLeft] {
            if (!alive.lock())
                return;
            if (turnsLeft > 1 && _queue.pending() > 0) {
                releaseWhenHandled(turnsLeft - 1);
                return;
            }
            _inhibitor = QDBusUnixFileDescriptor();
        });
    }

    PluginRegistrar &_registrar;
    UiTaskQueue &_queue;
    QDBusConnection _bus;
    QDBusUnixFileDescriptor _inhibitor;
    bool _inhibiting = false;
    bool _sleeping = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

PowerSource::PowerSource(PluginRegistrar &registrar, UiTaskQueue &queue)
    : _registrar(registrar), _queue(queue)
{
}

PowerSource::~PowerSource() = default;

void PowerSource::start()
{
    start(QDBusConnection::systemBus());
}

void PowerSource::start(const QDBusConnection &bus)
{
    if (_watcher)
        return;
    _watcher = std::make_unique<Watcher>(_registrar, _queue, bus);
    _watcher->start();
}

} // namespace host

#include "PowerSource.moc"
