#pragma once

#include "embedding/MethodChannel.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <string>

// The application's side of one method channel to a native library, with calls that can be
// awaited. Without an attached host every call fails with the error "no_host", as a channel
// without a native side would.
class PlatformChannel {
public:
    explicit PlatformChannel(std::string name);
    ~PlatformChannel();

    const std::string &name() const { return _name; }

    // Sends the call and completes with its one answer.
    QCoro::Task<host::MethodResponse> invoke(std::string method, host::Value arguments = {});
    // Sends the call without waiting for or reading its answer.
    void send(std::string method, host::Value arguments = {});

    // Calls that the native side sends to the application; each is answered with success
    // (null) after the handler returns, or with the failure of a ChannelError it throws. An
    // empty handler removes it. The handler is kept, so it can follow a host attached later.
    void setCallHandler(std::function<void(const host::MethodCall &)> handler);
    // Installs the kept handler on the attached host when that host has no handler for this
    // channel yet. Calls do it themselves; a wrapper that only listens calls it on access.
    void bindCallHandler();

private:
    std::string _name;
    // Shared with the installed handler so a late call never reaches a dead wrapper.
    std::shared_ptr<std::function<void(const host::MethodCall &)>> _handler;
};
