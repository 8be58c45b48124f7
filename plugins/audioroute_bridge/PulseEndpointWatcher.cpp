#include "PulseEndpointWatcher.h"

#include "EndpointTransitions.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace remote_command {

namespace {

// How long connecting and the first look at the endpoints may hold up the caller: a server
// that does not answer in this time is treated as absent.
constexpr std::chrono::seconds kAnswerTimeout{5};

PortAvailability availabilityOf(int available)
{
    switch (available) {
    case PA_PORT_AVAILABLE_YES:
        return PortAvailability::Yes;
    case PA_PORT_AVAILABLE_NO:
        return PortAvailability::No;
    default:
        return PortAvailability::Unknown;
    }
}

template <typename Port>
EndpointRecord recordOf(Port *const *ports, std::uint32_t count)
{
    EndpointRecord record;
    for (std::uint32_t i = 0; ports && i < count; ++i) {
        if (ports[i])
            record.ports.push_back({ports[i]->name ? ports[i]->name : "",
                                    availabilityOf(ports[i]->available)});
    }
    return record;
}

enum class Flow { Playback, Recording };

class PulseEndpointWatcher final : public EndpointWatcher {
public:
    explicit PulseEndpointWatcher(PulseWatcherOptions options)
        : _options(std::move(options)), _retryMs(_options.firstRetryMs)
    {
    }
    ~PulseEndpointWatcher() override { shutDown(); }

    bool connect()
    {
        _loop = pa_threaded_mainloop_new();
        if (!_loop)
            return false;
        if (!openContext())
            return false;
        if (pa_threaded_mainloop_start(_loop) < 0)
            return false;
        _threadRunning = true;
        std::unique_lock lock(_mutex);
        return _answered.wait_for(lock, kAnswerTimeout, [this] { return _connection != Connection::Pending; })
            && _connection == Connection::Ready;
    }

    bool start(Listener listener) override
    {
        if (!_threadRunning)
            return false;
        pa_threaded_mainloop_lock(_loop);
        _listener = std::move(listener);
        const bool requested = watchEndpoints();
        if (requested) {
            std::lock_guard lock(_mutex);
            _snapshotPending = 3;
        }
        // From now on a lost server is looked for again.
        _watching = true;
        pa_threaded_mainloop_unlock(_loop);
        if (!requested)
            return false;
        std::unique_lock lock(_mutex);
        return _answered.wait_for(lock, kAnswerTimeout, [this] {
            return _snapshotPending == 0 || _connection != Connection::Ready;
        }) && _connection == Connection::Ready;
    }

    void stop() override { shutDown(); }

private:
    enum class Connection { Pending, Ready, Failed };

    static constexpr std::uint32_t kLastRetryMs = 30000;

    static bool track(pa_operation *operation)
    {
        if (!operation)
            return false;
        pa_operation_unref(operation);
        return true;
    }

    // Before the loop thread runs, or on it (or under its lock).
    bool openContext()
    {
        _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "quorvel");
        if (!_context)
            return false;
        pa_context_set_state_callback(_context, &PulseEndpointWatcher::onContextState, this);
        return pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    void closeContext()
    {
        if (!_context)
            return;
        pa_context_set_subscribe_callback(_context, nullptr, nullptr);
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }

    // Subscribes to the changes and asks for the snapshot. The first answers are the snapshot:
    // they are recorded without a word. Whatever the server reports later is answered after
    // them, so it is compared with the snapshot. On the loop thread or under its lock.
    bool watchEndpoints()
    {
        pa_context_set_subscribe_callback(_context, &PulseEndpointWatcher::onSubscription, this);
        const auto mask = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        return track(pa_context_subscribe(_context, mask, nullptr, nullptr))
            && track(pa_context_get_server_info(_context, &PulseEndpointWatcher::onServerInfo, this))
            && track(pa_context_get_sink_info_list(_context, &PulseEndpointWatcher::onSinkSnapshot, this))
            && track(pa_context_get_source_info_list(_context, &PulseEndpointWatcher::onSourceSnapshot, this));
    }

    // Joins the loop thread; from then on the listener is never called.
    void shutDown()
    {
        if (_threadRunning) {
            pa_threaded_mainloop_lock(_loop);
            _listener = {};
            _watching = false;
            if (_retry) {
                pa_threaded_mainloop_get_api(_loop)->time_free(_retry);
                _retry = nullptr;
            }
            if (_context) {
                pa_context_set_subscribe_callback(_context, nullptr, nullptr);
                pa_context_set_state_callback(_context, nullptr, nullptr);
                pa_context_disconnect(_context);
            }
            pa_threaded_mainloop_unlock(_loop);
            pa_threaded_mainloop_stop(_loop);
            _threadRunning = false;
        }
        closeContext();
        if (_loop) {
            pa_threaded_mainloop_free(_loop);
            _loop = nullptr;
        }
    }

    void answered(const std::function<void()> &change)
    {
        {
            std::lock_guard lock(_mutex);
            change();
        }
        _answered.notify_all();
    }

    // Everything below runs on the loop thread.

    static void onContextState(pa_context *context, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (watcher->_watching)
                watcher->rewatch();
            else
                watcher->answered([watcher] { watcher->_connection = Connection::Ready; });
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // A server that restarts (an update, a crash, the user's own command) takes every
            // client with it: once watching, the watcher looks for it again.
            if (watcher->_watching)
                watcher->retryLater();
            else
                watcher->answered([watcher] { watcher->_connection = Connection::Failed; });
            break;
        default:
            break;
        }
    }

    void retryLater()
    {
        if (_retry)
            return; // a failed connect reports its failure twice
        const std::uint32_t delay = _retryMs;
        _retryMs = std::clamp(_retryMs * 2, std::uint32_t(1), kLastRetryMs);
        notify({EndpointNotice::Kind::ConnectionLost, 0, delay});
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(_loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(delay) * PA_USEC_PER_MSEC);
        _retry = api->time_new(api, &when, &PulseEndpointWatcher::onRetry, this);
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        api->time_free(event);
        watcher->_retry = nullptr;
        if (!watcher->_watching)
            return;
        if (watcher->_options.beforeRetry)
            watcher->_options.beforeRetry();
        watcher->closeContext();
        if (!watcher->openContext())
            watcher->retryLater();
    }

    // The server is back: the endpoints it has now are the new snapshot, reported as nothing;
    // it is watched again once that snapshot is in.
    void rewatch()
    {
        _retryMs = _options.firstRetryMs;
        _known.clear();
        _defaultsKnown = false;
        _resnapshotPending = 3;
        if (!watchEndpoints())
            retryLater();
    }

    static void onSubscription(pa_context *context, pa_subscription_event_type_t type,
                               std::uint32_t index, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned change = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            track(pa_context_get_server_info(context, &PulseEndpointWatcher::onServerInfo, self));
            return;
        }
        Flow flow;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK)
            flow = Flow::Playback;
        else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
            flow = Flow::Recording;
        else
            return;
        if (change == PA_SUBSCRIPTION_EVENT_REMOVE) {
            watcher->report(flow, index, std::nullopt);
        } else if (flow == Flow::Playback) {
            track(pa_context_get_sink_info_by_index(context, index,
                                                    &PulseEndpointWatcher::onSinkChanged, self));
        } else {
            track(pa_context_get_source_info_by_index(context, index,
                                                      &PulseEndpointWatcher::onSourceChanged, self));
        }
    }

    static void onSinkSnapshot(pa_context *, const pa_sink_info *info, int eol, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        if (info)
            watcher->_known[{Flow::Playback, info->index}] = recordOf(info->ports, info->n_ports);
        else if (eol)
            watcher->snapshotPartDone();
    }

    static void onSourceSnapshot(pa_context *, const pa_source_info *info, int eol, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
            watcher->_known[{Flow::Recording, info->index}] = recordOf(info->ports, info->n_ports);
        else if (!info && eol)
            watcher->snapshotPartDone();
    }

    // No answer (the endpoint went before it was asked about) is left to its removal event.
    static void onSinkChanged(pa_context *, const pa_sink_info *info, int, void *self)
    {
        if (info)
            static_cast<PulseEndpointWatcher *>(self)->report(
                Flow::Playback, info->index, recordOf(info->ports, info->n_ports));
    }

    static void onSourceChanged(pa_context *, const pa_source_info *info, int, void *self)
    {
        // Monitors of sinks are not endpoints of their own.
        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
            static_cast<PulseEndpointWatcher *>(self)->report(
                Flow::Recording, info->index, recordOf(info->ports, info->n_ports));
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *watcher = static_cast<PulseEndpointWatcher *>(self);
        if (!info)
            return;
        std::string sink = info->default_sink_name ? info->default_sink_name : "";
        std::string source = info->default_source_name ? info->default_source_name : "";
        if (watcher->_defaultsKnown) {
            if (sink != watcher->_defaultSink)
                watcher->notify({EndpointNotice::Kind::DefaultChanged});
            if (source != watcher->_defaultSource)
                watcher->notify({EndpointNotice::Kind::DefaultChanged});
        } else {
            watcher->snapshotPartDone();
        }
        watcher->_defaultsKnown = true;
        watcher->_defaultSink = std::move(sink);
        watcher->_defaultSource = std::move(source);
    }

    void snapshotPartDone()
    {
        if (_resnapshotPending > 0) {
            if (--_resnapshotPending == 0)
                notify({EndpointNotice::Kind::Reconnected});
            return;
        }
        answered([this] {
            if (_snapshotPending > 0)
                --_snapshotPending;
        });
    }

    void report(Flow flow, std::uint32_t index, std::optional<EndpointRecord> after)
    {
        const std::pair key{flow, index};
        auto known = _known.find(key);
        std::optional<EndpointRecord> before;
        if (known != _known.end())
            before = known->second;
        for (const EndpointNotice &notice : endpointTransitions(before, after))
            notify(notice);
        if (after)
            _known[key] = std::move(*after);
        else if (known != _known.end())
            _known.erase(known);
    }

    void notify(const EndpointNotice &notice)
    {
        if (_listener)
            _listener(notice);
    }

    const PulseWatcherOptions _options;
    pa_threaded_mainloop *_loop = nullptr;
    pa_context *_context = nullptr; // replaced on the loop thread when the server comes back
    bool _threadRunning = false;

    std::mutex _mutex;
    std::condition_variable _answered;
    Connection _connection = Connection::Pending; // _mutex
    int _snapshotPending = 0;                      // _mutex

    // Loop thread only (or under the loop's lock).
    Listener _listener;
    bool _watching = false;
    pa_time_event *_retry = nullptr;
    std::uint32_t _retryMs;
    int _resnapshotPending = 0;
    std::map<std::pair<Flow, std::uint32_t>, EndpointRecord> _known;
    bool _defaultsKnown = false;
    std::string _defaultSink;
    std::string _defaultSource;
};

} // namespace

std::unique_ptr<EndpointWatcher> connectPulseEndpointWatcher(PulseWatcherOptions options)
{
    auto watcher = std::make_unique<PulseEndpointWatcher>(std::move(options));
    if (!watcher->connect())
        return nullptr;
    return watcher;
}

} // namespace remote_command
