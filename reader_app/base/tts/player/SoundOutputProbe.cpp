#include "base/tts/player/SoundOutputProbe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// libpulse's GLib loop runs on the default GLib context, which only the GLib event dispatcher
// of the application's thread turns.
bool glibLoopRuns()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

void drop(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

// A connection and the GLib loop it runs on. libpulse's GLib loop removes its own source for good
// when it is called to dispatch and finds nothing left to do, which happens when its context is
// closed from outside libpulse while the loop has work ready in the same turn (a reply that came
// with the answer, a write being finished): nothing on that loop is ever answered again. So a loop
// serves one connection and goes with it.
struct SoundOutputProbe::Connection {
    SoundOutputProbe *probe = nullptr;
    pa_glib_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    bool sinkFound = false;

    explicit Connection(SoundOutputProbe *owner) : probe(owner)
    {
        loop = pa_glib_mainloop_new(nullptr);
        if (loop)
            context = pa_context_new(pa_glib_mainloop_get_api(loop), "quorvel sound output");
    }
    ~Connection()
    {
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_glib_mainloop_free(loop);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

SoundOutputProbe::SoundOutputProbe(QObject *parent) : QObject(parent) {}

SoundOutputProbe::~SoundOutputProbe() = default;

void SoundOutputProbe::probe()
{
    if (_probing)
        return;
    _probing = true;
    _answerPosted = false;
    if (!glibLoopRuns()) {
        _finish(true);
        return;
    }
    _timeout.start(kAnswerTimeoutMs, [this] { _finish(false); });
    _ask();
}

void SoundOutputProbe::_ask()
{
    auto connection = std::make_unique<Connection>(this);
    pa_context *context = connection->context;
    if (!context) {
        _finish(false, QStringLiteral("cannot make a client of the sound server"));
        return;
    }
    _connections.push_back(std::move(connection));
    pa_context_set_state_callback(context, &SoundOutputProbe::onContextState, _connections.back().get());
    // A server is never started for it. A missing server's socket fails the connection at once.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        _finishWithError(pa_context_errno(context));
        return;
    }
    // A server that answers others answers a fresh connection, whatever became of this one.
    _askAgain.start(kAskAgainMs, [this] { _ask(); });
}

QString SoundOutputProbe::whyNotAsked(int error)
{
    switch (error) {
    case PA_ERR_CONNECTIONREFUSED: {
        // libpulse says so whenever no server took the connection, also when it could not make a
        // socket to try (and only logs why).
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return QStringLiteral("socket(): ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return {};
    }
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
        return {};
    default:
        return QString::fromUtf8(pa_strerror(error));
    }
}

void SoundOutputProbe::_finishWithError(int error)
{
    _finish(false, whyNotAsked(error));
}

void SoundOutputProbe::onContextState(pa_context *context, void *connection)
{
    SoundOutputProbe *self = static_cast<Connection *>(connection)->probe;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        drop(pa_context_get_server_info(
            context,
            [](pa_context *c, const pa_server_info *info, void *connection) {
                auto *me = static_cast<Connection *>(connection);
                if (!info) {
                    me->probe->_finishWithError(pa_context_errno(c));
                    return;
                }
                if (!info->default_sink_name || !*info->default_sink_name) {
                    me->probe->_finish(false);
                    return;
                }
                // The default sink named may have gone meanwhile.
                drop(pa_context_get_sink_info_by_name(
                    c, info->default_sink_name,
                    [](pa_context *, const pa_sink_info *sink, int last, void *connection) {
                        auto *me = static_cast<Connection *>(connection);
                        if (sink)
                            me->sinkFound = true;
                        else if (last != 0)
                            me->probe->_finish(me->sinkFound);
                    },
                    connection));
            },
            connection));
        break;
    case PA_CONTEXT_FAILED:
        self->_finishWithError(pa_context_errno(context));
        break;
    case PA_CONTEXT_TERMINATED:
        self->_finish(false);
        break;
    default:
        break;
    }
}

void SoundOutputProbe::_finish(bool available, const QString &failure)
{
    // A probe's first answer counts: what its context reports afterwards does not.
    if (_answerPosted)
        return;
    _answerPosted = true;
    _timeout.stop();
    _askAgain.stop();
    for (const std::unique_ptr<Connection> &connection : _connections)
        pa_context_set_state_callback(connection->context, nullptr, nullptr);
    QMetaObject::invokeMethod(
        this,
        [this, available, failure] {
            _connections.clear();
            _probing = false;
            if (failure.isEmpty())
                emit answered(available);
            else
                emit failed(failure);
        },
        Qt::QueuedConnection);
}
