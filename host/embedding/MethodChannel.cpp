/*
 * Puts the standard method codec on top of a binary messenger: incoming messages are decoded into
 * a MethodCall and given to a handler along with a MethodResult, and outgoing calls are encoded
 * with their replies decoded into a MethodResponse. All copies of a MethodResult share one Slot
 * holding the messenger's reply. The first copy to answer wins, and the last copy to be destroyed
 * answers for a handler that never did.
 */
#include "embedding/MethodChannel.h"

#include <exception>

namespace host {

struct MethodResult::Slot {
    BinaryReply reply;

    explicit Slot(BinaryReply r) : reply(std::move(r)) {}
    ~Slot()
    {
        // Example: a handler stores a copy of the result in a queued task that is later discarded;
        // when that last copy dies the caller still gets the "unanswered" error instead of no
        // reply.
        if (!reply.answered()) {
            reply.send(codec::encodeResponse(MethodResponse::error(
                "unanswered", "the handler dropped the call without answering it")));
        }
    }
};

MethodResult::MethodResult(BinaryReply reply) : _slot(std::make_shared<Slot>(std::move(reply))) {}

void MethodResult::respond(const MethodResponse &response) const
{
    // Later answers stop here, so an error sent after a success never reaches the caller.
    if (_slot->reply.answered())
        return;
    _slot->reply.send(codec::encodeResponse(response));
}

void MethodResult::success(Value value) const
{
    respond(MethodResponse::success(std::move(value)));
}

void MethodResult::error(std::string code, std::string message, Value details) const
{
    respond(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() const
{
    respond(MethodResponse::notImplemented());
}

bool MethodResult::answered() const
{
    return _slot->reply.answered();
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, std::string name)
    : _messenger(messenger), _name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        // An empty function is passed on, so the messenger drops the channel's current handler.
        _messenger.setMessageHandler(_name, {});
        return;
    }
    _messenger.setMessageHandler(
        _name, [handler = std::move(handler)](const Bytes &message, const BinaryReply &reply) {
            // Built before decoding so that even a malformed message gets a reply, the error
            // "bad_call".
            MethodResult result(reply);
            MethodCall call;
            std::string why;
            if (!codec::decodeMethodCall(message, call, &why)) {
                result.error("bad_call", why);
                return;
            }
            try {
                handler(call, result);
            } catch (const std::exception &e) {
                // If the handler answered before throwing, respond drops this error.
                result.error("handler_exception", e.what());
            } catch (...) {
                result.error("handler_exception", "unknown exception");
            }
        });
}

void MethodChannel::invokeMethod(const std::string &method, Value arguments,
                                 MethodResponseHandler onResponse) const
{
    Bytes message = codec::encodeMethodCall(MethodCall{method, std::move(arguments)});
    if (!onResponse) {
        _messenger.send(_name, std::move(message));
        return;
    }
    _messenger.send(_name, std::move(message),
                    [onResponse = std::move(onResponse)](const Bytes &reply) {
                        MethodResponse response;
                        std::string why;
                        if (!codec::decodeResponse(reply, response, &why))
                            response = MethodResponse::error("bad_reply", why);
                        onResponse(response);
                    });
}

} // namespace host
