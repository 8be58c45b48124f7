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

SoundOutputProbe::SoundOutputProbe(QObject *parent) : QObject(parent) {}

SoundOutputProbe::~SoundOutputProbe()
{
    _closeContext();
    if (_loop)
        pa_glib_mainloop_free(_loop);
}

void SoundOutputProbe::probe()
{
    if (_probing)
        return;
    _probing = true;
    _answerPosted = false;
    _sinkFound = false;
    if (!glibLoopRuns()) {
        _finish(true);
        return;
    }
    if (!_loop)
        _loop = pa_glib_mainloop_new(nullptr);
    if (_loop)
        _context = pa_context_new(pa_glib_mainloop_get_api(_loop), "quorvel sound output");
    if (!_context) {
        _finish(false, QStringLiteral("cannot make a client of the sound server"));
        return;
    }
    pa_context_set_state_callback(_context, &SoundOutputProbe::onContextState, this);
    // A server is never started for it. A missing server's socket fails the connection at once.
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        _finishWithError(pa_context_errno(_context));
        return;
    }
    _timeout.start(kAnswerTimeoutMs, [this] { _finish(false); });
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

void SoundOutputProbe::onContextState(pa_context *context, void *self)
{
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        drop(pa_context_get_server_info(
            context,
            [](pa_context *c, const pa_server_info *info, void *probe) {
                auto *me = static_cast<SoundOutputProbe *>(probe);
                if (!info) {
                    me->_finishWithError(pa_context_errno(c));
                    return;
                }
                if (!info->default_sink_name || !*info->default_sink_name) {
                    me->_finish(false);
                    return;
                }
                // The default sink named may have gone meanwhile.
                drop(pa_context_get_sink_info_by_name(
                    c, info->default_sink_name,
                    [](pa_context *, const pa_sink_info *sink, int last, void *probe) {
                        auto *me = static_cast<SoundOutputProbe *>(probe);
                        if (sink)
                            me->_sinkFound = true;
                        else if (last != 0)
                            me->_finish(me->_sinkFound);
                    },
                    probe));
            },
            self));
        break;
    case PA_CONTEXT_FAILED:
        static_cast<SoundOutputProbe *>(self)->_finishWithError(pa_context_errno(context));
        break;
    case PA_CONTEXT_TERMINATED:
        static_cast<SoundOutputProbe *>(self)->_finish(false);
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
    if (_context)
        pa_context_set_state_callback(_context, nullptr, nullptr);
    QMetaObject::invokeMethod(
        this,
        [this, available, failure] {
            _closeContext();
            _probing = false;
            if (failure.isEmpty())
                emit answered(available);
            else
                emit failed(failure);
        },
        Qt::QueuedConnection);
}

void SoundOutputProbe::_closeContext()
{
    if (!_context)
        return;
    pa_context_set_state_callback(_context, nullptr, nullptr);
    pa_context_disconnect(_context);
    pa_context_unref(_context);
    _context = nullptr;
}
