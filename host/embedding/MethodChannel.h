#pragma once

#include "embedding/BinaryMessenger.h"
#include "embedding/StandardCodec.h"

#include <functional>
#include <string>

namespace host {

// The handler's side of one call. Copies share one answer: the first of success, error or
// notImplemented is sent, later ones are dropped. If every copy is dropped unanswered the
// caller gets the error "unanswered".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);

    void success(Value value = {}) const;
    void error(std::string code, std::string message = {}, Value details = {}) const;
    void notImplemented() const;
    void respond(const MethodResponse &response) const;
    bool answered() const;

private:
    struct Slot;
    std::shared_ptr<Slot> _slot;
};

using MethodCallHandler = std::function<void(const MethodCall &call, const MethodResult &result)>;
using MethodResponseHandler = std::function<void(const MethodResponse &response)>;

// A named channel speaking the standard method codec. The object is only a handle: the handler
// lives in the messenger, so it stays installed when the channel object is destroyed.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger &messenger, std::string name);

    const std::string &name() const { return _name; }
    BinaryMessenger &messenger() const { return _messenger; }

    // An empty handler removes the current one. An exception from the handler is caught and
    // answered as the error "handler_exception" unless the handler answered already.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // `onResponse` may be empty: the call is then sent without a reply handler. A reply that
    // cannot be decoded reaches `onResponse` as the error "bad_reply".
    void invokeMethod(const std::string &method, Value arguments = {},
                      MethodResponseHandler onResponse = {}) const;

private:
    BinaryMessenger &_messenger;
    std::string _name;
};

} // namespace host
