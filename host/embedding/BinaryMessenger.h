#pragma once

#include "embedding/StandardCodec.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace host {

class UiTaskQueue;

// The answer to one message. Copies share one slot: only the first `send` is delivered, and
// when the last copy goes away unanswered an empty reply (not implemented) is sent, so no
// sender ever waits for ever.
class BinaryReply {
public:
    BinaryReply() = default;
    explicit BinaryReply(std::function<void(Bytes)> deliver);

    // Answers false when this reply was already sent (the later answer is dropped).
    bool send(Bytes reply) const;
    bool answered() const;

private:
    struct Slot;
    std::shared_ptr<Slot> _slot;
};

using BinaryMessageHandler = std::function<void(const Bytes &message, const BinaryReply &reply)>;
using BinaryReplyHandler = std::function<void(const Bytes &reply)>;

// One end of the named channels between the application and the plug-ins, all in one process.
// A channel has a handler on each end: what one end sends is handled by the other end's handler
// of that channel, so the application and a plug-in can both call and be called on one channel
// name. An end that is not linked talks to itself. Every message and every reply is queued on
// the UI thread and delivered in order, never re-entrantly.
class BinaryMessenger {
public:
    explicit BinaryMessenger(UiTaskQueue &queue);
    // Makes `a` and `b` the two ends of the same channels. Both must outlive their use together.
    static void link(BinaryMessenger &a, BinaryMessenger &b);
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger &) = delete;
    BinaryMessenger &operator=(const BinaryMessenger &) = delete;

    // May be called from any thread. A message to a channel without a handler on the other end
    // is answered with an empty reply. `onReply` may be empty when nobody waits for the answer.
    void send(const std::string &channel, Bytes message, BinaryReplyHandler onReply = {});

    // Replaces this end's handler of the channel; an empty handler removes it. UI thread only.
    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler);
    bool hasHandler(const std::string &channel) const;
    // At teardown, once the objects the handlers point to are gone.
    void removeAllHandlers() { _handlers.clear(); }

    UiTaskQueue &taskQueue() const { return _queue; }

private:
    void deliver(const std::string &channel, const Bytes &message, BinaryReplyHandler onReply,
                 std::weak_ptr<bool> senderAlive);

    UiTaskQueue &_queue;
    BinaryMessenger *_peer = this;
    std::unordered_map<std::string, std::shared_ptr<BinaryMessageHandler>> _handlers;
    // Replies still in flight hold this; it lets them notice the messenger is gone.
    std::shared_ptr<bool> _alive;
};

} // namespace host
