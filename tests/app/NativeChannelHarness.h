#pragma once

// Shared by the tests of the application's channel wrappers: a host with the real plug-in
// libraries or a fake native side, and a way to run a wrapper's task to its end.

#include "TestSupport.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"
#include "embedding/MethodChannel.h"
#include "framework/core/AppHost.h"
#include "framework/core/ChannelError.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace native_channels {

// A host attached for one test, detached when it goes.
class AttachedHost {
public:
    AttachedHost() { AppHost::attach(&_context); }
    ~AttachedHost() { AppHost::attach(nullptr); }

    // The real plug-in libraries of the build; answers whether they all registered.
    bool loadRealPlugins()
    {
        const std::string folder = qgetenv("QUORVEL_PLUGIN_DIR").toStdString();
        return !folder.empty() && _loader.loadPlugins(folder, _context.registrar()).size() >= 6;
    }

    host::HostContext &context() { return _context; }

private:
    // The loader must outlive the context, whose plug-in objects live in the libraries.
    host::LibraryLoader _loader;
    host::HostContext _context;
};

// The native end of one channel: records the calls it gets, answers them with `answer`
// (an empty map by default) and sends events as the native libraries do.
class FakeNativeSide {
public:
    FakeNativeSide(host::HostContext &context, std::string channel)
        : _channel(context.pluginMessenger(), std::move(channel))
    {
        _channel.setMethodCallHandler(
            [calls = _calls, answer = _answer, held = _held](const host::MethodCall &call,
                                                             const host::MethodResult &result) {
                calls->push_back(call);
                if (held->methods.count(call.method)) {
                    held->calls.emplace_back(call, result);
                    return;
                }
                result.respond(*answer ? (*answer)(call)
                                       : host::MethodResponse::success(host::ValueMap{}));
            });
    }
    ~FakeNativeSide() { _channel.setMethodCallHandler({}); }

    void answerWith(std::function<host::MethodResponse(const host::MethodCall &)> answer)
    {
        *_answer = std::move(answer);
    }
    void answerWith(host::Value value)
    {
        answerWith(
            [value](const host::MethodCall &) { return host::MethodResponse::success(value); });
    }

    const std::vector<host::MethodCall> &calls() const { return *_calls; }

    // Calls of `method` wait unanswered until `release`, which answers them as `answerWith` says
    // and answers later ones at once.
    void hold(const std::string &method) { _held->methods.insert(method); }
    std::size_t heldCount() const { return _held->calls.size(); }
    void release()
    {
        _held->methods.clear();
        std::vector<std::pair<host::MethodCall, host::MethodResult>> waiting;
        waiting.swap(_held->calls);
        for (const auto &[call, result] : waiting)
            result.respond(*_answer ? (*_answer)(call) : host::MethodResponse::success(host::ValueMap{}));
    }

    // Sends the call to the application and waits for the application's answer.
    host::MethodResponse send(const std::string &method, host::Value arguments)
    {
        auto answer = std::make_shared<std::optional<host::MethodResponse>>();
        _channel.invokeMethod(
            method, std::move(arguments),
            [answer](const host::MethodResponse &response) { *answer = response; });
        if (!test_support::spinUntil([&] { return answer->has_value(); }))
            return host::MethodResponse::error("test_timeout", "no answer arrived");
        return **answer;
    }
    host::MethodResponse sendEvent(host::Value event) { return send("onEvent", std::move(event)); }

private:
    host::MethodChannel _channel;
    std::shared_ptr<std::vector<host::MethodCall>> _calls =
        std::make_shared<std::vector<host::MethodCall>>();
    std::shared_ptr<std::function<host::MethodResponse(const host::MethodCall &)>> _answer =
        std::make_shared<std::function<host::MethodResponse(const host::MethodCall &)>>();
    struct Held {
        std::set<std::string> methods;
        std::vector<std::pair<host::MethodCall, host::MethodResult>> calls;
    };
    std::shared_ptr<Held> _held = std::make_shared<Held>();
};

// How a wrapper's task ended: its value, or the ChannelError it threw, or another exception.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<ChannelError> channelError;
    std::string otherError;

    bool failedWith(const std::string &code) const
    {
        return channelError && channelError->code() == code;
    }
};

// Runs the task to its end on the event loop.
template <typename T>
Outcome<T> finish(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<std::optional<Outcome<T>>>();
    auto runner = [](QCoro::Task<T> task,
                     std::shared_ptr<std::optional<Outcome<T>>> outcome) -> QCoro::Task<void> {
        Outcome<T> result;
        try {
            result.value = co_await std::move(task);
        } catch (const ChannelError &error) {
            result.channelError = error;
        } catch (const std::exception &error) {
            result.otherError = error.what();
        }
        *outcome = std::move(result);
    };
    runner(std::move(task), outcome);
    EXPECT_TRUE(test_support::spinUntil([&] { return outcome->has_value(); }));
    return outcome->value_or(Outcome<T>{});
}

// A task without a value ends with the value true.
inline Outcome<bool> finish(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };
    return finish(wrapped(std::move(task)));
}

inline std::string describe(const host::MethodResponse &response)
{
    switch (response.kind) {
    case host::MethodResponse::Kind::Success:
        return "success " + response.value.debugString();
    case host::MethodResponse::Kind::Error:
        return "error " + response.code;
    case host::MethodResponse::Kind::NotImplemented:
        return "not implemented";
    }
    return "?";
}

} // namespace native_channels
