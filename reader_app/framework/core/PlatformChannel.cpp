#include "framework/core/PlatformChannel.h"

#include "framework/core/AppHost.h"
#include "framework/core/ChannelError.h"

#include <QCoreApplication>

#include <coroutine>

namespace {

// The one answer to a call, resuming the awaiting coroutine. An answer that can no longer come
// (the channel's messenger or queue went away with the call) is a failure, delivered when the
// last holder of the reply lets it go, so the coroutine ends and its frame is freed.
struct PendingAnswer {
    std::coroutine_handle<> waiting;
    std::shared_ptr<host::MethodResponse> response;
    bool answered = false;

    void answer(const host::MethodResponse &value)
    {
        answered = true;
        *response = value;
        waiting.resume();
    }

    ~PendingAnswer()
    {
        if (answered)
            return;
        *response = host::MethodResponse::error("unanswered", "the channel went away before answering");
        // On the application's thread and outside whatever is tearing the channel down.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [waiting = waiting] { waiting.resume(); }, Qt::QueuedConnection);
        else
            waiting.resume();
    }
};

// Suspends the awaiting coroutine until the channel's one answer arrives.
struct ResponseAwaiter {
    host::BinaryMessenger *messenger;
    const std::string &channel;
    std::string method;
    host::Value arguments;
    std::shared_ptr<host::MethodResponse> response = std::make_shared<host::MethodResponse>();

    bool await_ready() const { return messenger == nullptr; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto pending = std::make_shared<PendingAnswer>();
        pending->waiting = waiting;
        pending->response = response;
        host::MethodChannel(*messenger, channel)
            .invokeMethod(method, std::move(arguments),
                          [pending = std::move(pending)](const host::MethodResponse &answer) {
                              pending->answer(answer);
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
