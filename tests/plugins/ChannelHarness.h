#pragma once

#include "TestSupport.h"

#include "embedding/BinaryMessenger.h"
#include "embedding/MethodChannel.h"
#include "embedding/StandardCodec.h"
#include "embedding/Value.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace channel_harness {

// A string entry of an event map, or empty.
inline std::string entryText(const host::ValueMap &event, const char *key)
{
    const host::Value *value = event.find(std::string_view(key));
    return value && value->asString() ? *value->asString() : std::string();
}

// An int32 entry of an event map, or -1.
inline int entryNumber(const host::ValueMap &event, const char *key)
{
    const host::Value *value = event.find(std::string_view(key));
    return value && value->asInt32() ? *value->asInt32() : -1;
}

inline std::string describe(const host::MethodResponse &response)
{
    switch (response.kind) {
    case host::MethodResponse::Kind::Success:
        return "success " + response.value.debugString();
    case host::MethodResponse::Kind::Error:
        return "error " + response.code + " (" + response.message + ")";
    case host::MethodResponse::Kind::NotImplemented:
        return "not implemented";
    }
    return "?";
}

// Calls `method` the way the application does and pumps the UI thread until the answer comes.
inline host::MethodResponse call(host::BinaryMessenger &messenger, const std::string &channel,
                                 const std::string &method, host::Value arguments = {})
{
    auto answer = std::make_shared<std::optional<host::MethodResponse>>();
    host::MethodChannel(messenger, channel)
        .invokeMethod(method, std::move(arguments),
                      [answer](const host::MethodResponse &response) { *answer = response; });
    if (!test_support::spinUntil([&] { return answer->has_value(); }))
        return host::MethodResponse::error("test_timeout", "no answer arrived");
    return **answer;
}

// A call's answer together with what the plug-in wrote on standard output meanwhile.
struct Observed {
    host::MethodResponse response;
    std::string output;
};

inline Observed callCapturing(host::BinaryMessenger &messenger, const std::string &channel,
                              const std::string &method, host::Value arguments = {})
{
    testing::internal::CaptureStdout();
    host::MethodResponse response = call(messenger, channel, method, std::move(arguments));
    return {response, testing::internal::GetCapturedStdout()};
}

// Standard output captured until taken, or until the end of the scope when a check fails first.
class CapturedOutput {
public:
    CapturedOutput() { testing::internal::CaptureStdout(); }
    // What a failed check printed meanwhile is shown, not lost.
    ~CapturedOutput()
    {
        const std::string output = take();
        if (testing::Test::HasFailure())
            std::cerr << output;
    }
    std::string take()
    {
        if (!_active)
            return {};
        _active = false;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool _active = true;
};

// Stands in for the application's end of a channel and records the events a plug-in sends.
class EventRecorder {
public:
    struct Event {
        host::MethodCall call;
        bool onUiThread;
    };

    EventRecorder(host::BinaryMessenger &messenger, const std::string &channel)
        : _events(std::make_shared<std::vector<Event>>())
    {
        host::MethodChannel(messenger, channel)
            .setMethodCallHandler([events = _events, ui = std::this_thread::get_id()](
                                      const host::MethodCall &call,
                                      const host::MethodResult &result) {
                events->push_back({call, std::this_thread::get_id() == ui});
                result.success();
            });
    }

    const std::vector<Event> &events() const { return *_events; }

    // The argument maps of the "onEvent" calls received so far.
    std::vector<host::Value> onEventArguments() const
    {
        std::vector<host::Value> arguments;
        for (const Event &event : *_events) {
            EXPECT_EQ(event.call.method, "onEvent");
            EXPECT_TRUE(event.onUiThread);
            arguments.push_back(event.call.arguments);
        }
        return arguments;
    }

private:
    std::shared_ptr<std::vector<Event>> _events;
};

} // namespace channel_harness
