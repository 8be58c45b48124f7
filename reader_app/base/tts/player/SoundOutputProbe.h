#pragma once

#include "framework/core/TimeSource.h"

#include <QObject>

#include <memory>
#include <vector>

struct pa_context;

// Asks the sound server (PulseAudio, or PipeWire's) whether it answers and has its default sink:
// where Qt Multimedia's sound goes. Qt lists its outputs from that server too, and where there is
// none its media player plays into nothing, silently, as if heard. Qt's own connection is made
// once (and once more three seconds after a loss), so a server that starts later stays unknown
// to it: each probe here is a connection of its own. It runs on the UI thread's event loop, as
// libpulse's GLib loop; where the event dispatcher is not GLib's, every probe answers "there".
// A probe that cannot ask the server (no socket for want of descriptors, access refused) fails
// with the reason instead: no output that comes would end a wait for it.
class SoundOutputProbe : public QObject {
    Q_OBJECT
public:
    // A server that has answered none of a probe's connections by then counts as missing.
    static constexpr qint64 kAnswerTimeoutMs = 5000;
    // A connection without an answer by then is joined by a fresh one; the first answer counts.
    static constexpr qint64 kAskAgainMs = 1000;

    explicit SoundOutputProbe(QObject *parent = nullptr);
    ~SoundOutputProbe() override;

    // Starts a probe unless one is under way; `answered` or `failed` follows on a later turn,
    // never inside this call.
    void probe();
    bool probing() const { return _probing; }

    // Why a connection that failed with libpulse's `error` did not ask the server, or empty when
    // it failed for want of a server (nothing listens, it went away, it did not answer in time).
    static QString whyNotAsked(int error);

signals:
    void answered(bool available);
    void failed(const QString &reason);

private:
    struct Connection;

    // Opens one more connection to ask on.
    void _ask();
    static void onContextState(pa_context *context, void *connection);
    // The answer is given on the next turn: libpulse's callbacks do not close their own context,
    // and a receiver may destroy the probe. A `failure` is given instead of the answer.
    void _finish(bool available, const QString &failure = {});
    // For libpulse's error of the context: missing, or failed with the reason.
    void _finishWithError(int error);

    // Each on a GLib loop of its own, closed with it: a loop outlives no connection.
    std::vector<std::unique_ptr<Connection>> _connections;
    Timer _timeout;
    Timer _askAgain;
    bool _probing = false;
    bool _answerPosted = false;
};
