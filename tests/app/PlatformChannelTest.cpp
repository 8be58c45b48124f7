#include "TestSupport.h"

#include "embedding/HostContext.h"
#include "framework/core/AppHost.h"
#include "framework/core/PlatformChannel.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using host::MethodResponse;
using host::Value;
using test_support::spinUntil;

// Runs a coroutine to its end on the event loop and answers its result.
std::optional<MethodResponse> await(QCoro::Task<MethodResponse> task)
{
    std::optional<MethodResponse> result;
    auto runner = [&]() -> QCoro::Task<void> { result = co_await std::move(task); };
    runner();
    spinUntil([&] { return result.has_value(); });
    return result;
}

TEST(PlatformChannelTest, CallsWithoutAHostFailAtOnce)
{
    AppHost::attach(nullptr);
    PlatformChannel channel("anything");
    std::optional<MethodResponse> answer = await(channel.invoke("m"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, "no_host");
}

TEST(PlatformChannelTest, AwaitsTheNativeAnswerAndHearsNativeCalls)
{
    host::HostContext context;
    AppHost::attach(&context);
    host::MethodChannel native(context.pluginMessenger(), "echo");
    native.setMethodCallHandler([&](const host::MethodCall &call, const host::MethodResult &result) {
        result.success(call.arguments);
        native.invokeMethod("onEvent", Value("pong"));
    });

    PlatformChannel channel("echo");
    std::vector<Value> heard;
    channel.setCallHandler([&](const host::MethodCall &call) { heard.push_back(call.arguments); });

    std::optional<MethodResponse> answer = await(channel.invoke("ping", Value("hello")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, Value("hello"));
    ASSERT_TRUE(spinUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0], Value("pong"));
    AppHost::attach(nullptr);
}

// A call whose channel goes away unanswered ends with a failure, so its coroutine is freed.
TEST(PlatformChannelTest, ACallWhoseChannelGoesAwayIsAnsweredAsFailed)
{
    struct Case {
        const char *name;
        bool nativeKeepsTheCall; // else the host goes before the call is delivered
    };
    for (const Case c : {Case{"kept by the native side", true}, Case{"still queued", false}}) {
        SCOPED_TRACE(c.name);
        std::optional<host::MethodResult> kept;
        std::optional<MethodResponse> answer;
        {
            auto context = std::make_unique<host::HostContext>();
            AppHost::attach(context.get());
            host::MethodChannel native(context->pluginMessenger(), "silent");
            native.setMethodCallHandler(
                [&](const host::MethodCall &, const host::MethodResult &result) { kept = result; });
            PlatformChannel channel("silent");
            auto runner = [&]() -> QCoro::Task<void> { answer = co_await channel.invoke("m"); };
            runner();
            if (c.nativeKeepsTheCall) {
                ASSERT_TRUE(spinUntil([&] { return kept.has_value(); }));
            }
            AppHost::attach(nullptr);
            context.reset();
        }
        kept.reset();
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->code, "unanswered");
    }
}

} // namespace
