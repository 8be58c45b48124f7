/*
 * Keeps the "remote_command" listeners in registration order without duplicates, each with a weak
 * lifetime token. Expired entries are pruned whenever a listener is added or removed. The playback
 * state is sent as text. Incoming "onEvent" calls naming play, pause or stop go to each live
 * listener, and other commands are ignored.
 */
#include "remote_command/MethodChannelRemoteCommand.h"

#include "framework/core/ChannelError.h"
#include "remote_command/RemoteCommandEventListener.h"

#include <algorithm>

MethodChannelRemoteCommand::MethodChannelRemoteCommand()
{
    _channel.setCallHandler([this](const host::MethodCall &call) { _methodCallHandler(call); });
}

void MethodChannelRemoteCommand::addEventListener(RemoteCommandEventListener *listener)
{
    // A null listener is ignored.
    if (!listener)
        return;
    // Entries of destroyed listeners go first, so a new object at a dead one's address is added.
    std::erase_if(_listeners, [](const Listener &entry) { return entry.lifetime.expired(); });
    // Duplicates are judged by address alone, after the pruning above.
    const bool listed = std::any_of(_listeners.begin(), _listeners.end(), [listener](const Listener &entry) {
        return entry.listener == listener;
    });
    if (!listed)
        _listeners.push_back({listener, listener->lifetime()});
}

void MethodChannelRemoteCommand::removeEventListener(RemoteCommandEventListener *listener)
{
    // Removing an unlisted pointer still prunes the expired entries.
    std::erase_if(_listeners, [listener](const Listener &entry) {
        return entry.listener == listener || entry.lifetime.expired();
    });
}

// Expired entries are filtered out here but stay stored until the next add or remove.
std::vector<RemoteCommandEventListener *> MethodChannelRemoteCommand::listeners() const
{
    std::vector<RemoteCommandEventListener *> live;
    for (const Listener &entry : _listeners) {
        if (!entry.lifetime.expired())
            live.push_back(entry.listener);
    }
    return live;
}

void MethodChannelRemoteCommand::setPlaybackState(RCPlaybackState state)
{
    // RCPlaybackState::paused is sent as {"playbackState": "paused"}.
    _channel.send("setPlaybackState",
                  host::ValueMap{{"playbackState", rcPlaybackStateText(state).toStdString()}});
}

void MethodChannelRemoteCommand::_methodCallHandler(const host::MethodCall &call)
{
    // Any other method name raises kNotImplemented, carrying that name.
    if (call.method != "onEvent")
        throw ChannelError(ChannelError::kNotImplemented, call.method);
    const host::ValueMap *arguments = call.arguments.asMap();
    // A missing argument map, a missing "event" or a non-text "event" all end in the same
    // typeError.
    const host::Value *event = arguments ? arguments->find(std::string_view("event")) : nullptr;
    const std::string *name = event ? event->asString() : nullptr;
    if (!name)
        throw ChannelError::typeError("a command without a text \"event\"");

    void (RemoteCommandEventListener::*command)() = nullptr;
    if (*name == "play")
        command = &RemoteCommandEventListener::onRemoteCommandPlay;
    else if (*name == "pause")
        command = &RemoteCommandEventListener::onRemoteCommandPause;
    else if (*name == "stop")
        command = &RemoteCommandEventListener::onRemoteCommandStop;
    if (!command)
        return; // "togglePlayPause", "nextTrack" and the rest are accepted without effect

    // Walked over a copy: a listener may add or remove listeners meanwhile.
    const std::vector<Listener> listeners = _listeners;
    for (const Listener &entry : listeners) {
        // Entries whose token has expired are skipped.
        if (auto alive = entry.lifetime.lock())
            (entry.listener->*command)();
    }
}
