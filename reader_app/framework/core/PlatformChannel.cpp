#include "framework/core/PlatformChannel.h"

#include "framework/core/AppHost.h"
#include "framework/core/ChannelError.h"

#include <coroutine>

namespace {

// Suspends the awaiting coroutine until the channel's one answer arrives. The channel answers
// every call exactly once, so the coroutine is resumed exactly once.
struct ResponseAwaiter {
    host::BinaryMessenger *messenger;
    const std::string &channel;
    std::string method;
    host::Value arguments;
    std::shared_ptr<host::MethodResponse> response = std::make_shared<host::MethodResponse>();

    bool await_ready() const { return messenger == nullptr; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        host::MethodChannel(*messenger, channel)
            .invokeMethod(method, std::move(arguments),
                          [response = response, waiting](const host::MethodResponse &answer) {
                              *response = answer;
                              waiting.resume();
                          });
    }

    host::MethodResponse await_resume()
    {
        if (!messenger)
            return host::MethodResponse::error("no_host", "no host is attached");
        return std::move(*response);
    }
};

} // namespace

PlatformChannel::PlatformChannel(std::string name) : _name(std::move(name)) {}

PlatformChannel::~PlatformChannel()
{
    setCallHandler({});
}

QCoro::Task<host::MethodResponse> PlatformChannel::invoke(std::string method, host::Value arguments)
{
    bindCallHandler();
    // A named awaiter: g++ 12 destroys temporaries inside a co_await expression twice.
    ResponseAwaiter awaiter{AppHost::messenger(), _name, std::move(method), std::move(arguments)};
    host::MethodResponse response = co_await awaiter;
    co_return response;
}

void PlatformChannel::send(std::string method, host::Value arguments)
{
    bindCallHandler();
    if (host::BinaryMessenger *messenger = AppHost::messenger())
        host::MethodChannel(*messenger, _name).invokeMethod(method, std::move(arguments));
}

void PlatformChannel::setCallHandler(std::function<void(const host::MethodCall &)> handler)
{
    host::BinaryMessenger *messenger = AppHost::messenger();
    if (_handler) {
        *_handler = nullptr;
        _handler.reset();
        if (messenger)
            host::MethodChannel(*messenger, _name).setMethodCallHandler({});
    }
    if (!handler)
        return;
    _handler = std::make_shared<std::function<void(const host::MethodCall &)>>(std::move(handler));
    bindCallHandler();
}

void PlatformChannel::bindCallHandler()
{
    host::BinaryMessenger *messenger = AppHost::messenger();
    if (!_handler || !messenger || messenger->hasHandler(_name))
        return;
    host::MethodChannel(*messenger, _name)
        .setMethodCallHandler([weak = std::weak_ptr(_handler)](const host::MethodCall &call,
                                                               const host::MethodResult &result) {
            try {
                if (auto handler = weak.lock(); handler && *handler)
                    (*handler)(call);
            } catch (const ChannelError &error) {
                if (error.code() == ChannelError::kNotImplemented)
                    result.notImplemented();
                else
                    result.error(error.code(), error.message());
                return;
            }
            result.success();
        });
}
