#include "embedding/BinaryMessenger.h"

#include "embedding/UiTaskQueue.h"

#include <mutex>

namespace host {

struct BinaryReply::Slot {
    std::function<void(Bytes)> deliver;
    std::mutex mutex;
    bool answered = false;

    ~Slot()
    {
        if (!answered && deliver)
            deliver(Bytes());
    }
};

BinaryReply::BinaryReply(std::function<void(Bytes)> deliver)
    : _slot(std::make_shared<Slot>())
{
    _slot->deliver = std::move(deliver);
}

bool BinaryReply::send(Bytes reply) const
{
    if (!_slot)
        return false;
    {
        std::lock_guard lock(_slot->mutex);
        if (_slot->answered)
            return false;
        _slot->answered = true;
    }
    if (_slot->deliver)
        _slot->deliver(std::move(reply));
    return true;
}

bool BinaryReply::answered() const
{
    if (!_slot)
        return true;
    std::lock_guard lock(_slot->mutex);
    return _slot->answered;
}

BinaryMessenger::BinaryMessenger(UiTaskQueue &queue)
    : _queue(queue), _alive(std::make_shared<bool>(true))
{
}

BinaryMessenger::~BinaryMessenger()
{
    *_alive = false;
    if (_peer != this)
        _peer->_peer = _peer;
}

void BinaryMessenger::link(BinaryMessenger &a, BinaryMessenger &b)
{
    a._peer = &b;
    b._peer = &a;
}

void BinaryMessenger::send(const std::string &channel, Bytes message, BinaryReplyHandler onReply)
{
    BinaryMessenger *receiver = _peer;
    std::weak_ptr<bool> receiverAlive = receiver->_alive;
    std::weak_ptr<bool> senderAlive = _alive;
    _queue.post([receiver, receiverAlive, senderAlive, channel, message = std::move(message),
                 onReply = std::move(onReply)]() mutable {
        if (senderAlive.expired())
            return;
        if (receiverAlive.expired()) {
            // Nobody is left to answer; the caller still hears back, as from a missing handler.
            if (onReply)
                onReply(Bytes());
            return;
        }
        receiver->deliver(channel, message, std::move(onReply), senderAlive);
    });
}

void BinaryMessenger::deliver(const std::string &channel, const Bytes &message,
                              BinaryReplyHandler onReply, std::weak_ptr<bool> senderAlive)
{
    UiTaskQueue &queue = _queue;
    std::weak_ptr<bool> alive = std::move(senderAlive);
    // The answer travels back through the queue too, so a reply given inside the handler
    // still reaches the sender only after the handler has returned.
    BinaryReply reply([&queue, alive, onReply = std::move(onReply)](Bytes answer) {
        if (!onReply || alive.expired())
            return;
        queue.post([onReply, answer = std::move(answer)] { onReply(answer); });
    });

    auto it = _handlers.find(channel);
    if (it == _handlers.end())
        return; // `reply` goes out of scope unanswered: the sender hears "not implemented".
    // Keep the handler alive even if it replaces itself while running.
    std::shared_ptr<BinaryMessageHandler> handler = it->second;
    (*handler)(message, reply);
}

void BinaryMessenger::setMessageHandler(const std::string &channel, BinaryMessageHandler handler)
{
    if (handler)
        _handlers[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    else
        _handlers.erase(channel);
}

bool BinaryMessenger::hasHandler(const std::string &channel) const
{
    return _handlers.count(channel) != 0;
}

} // namespace host
