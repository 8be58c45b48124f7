#include "TestSupport.h"

#include "embedding/BinaryMessenger.h"
#include "embedding/MethodChannel.h"
#include "embedding/UiTaskQueue.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

using host::BinaryMessenger;
using host::MethodCall;
using host::MethodChannel;
using host::MethodResponse;
using host::MethodResult;
using host::UiTaskQueue;
using host::Value;
using host::ValueMap;
using test_support::spinUntil;

namespace {

class ChannelTest : public ::testing::Test {
protected:
    UiTaskQueue queue;
    BinaryMessenger messenger{queue};
    MethodChannel channel{messenger, "test_channel"};

    // Invokes and waits for the one answer.
    MethodResponse call(const std::string &method, Value arguments = {})
    {
        std::optional<MethodResponse> response;
        int answers = 0;
        channel.invokeMethod(method, std::move(arguments), [&](const MethodResponse &r) {
            response = r;
            ++answers;
        });
        EXPECT_TRUE(spinUntil([&] { return response.has_value(); }));
        queue.runUntilIdle();
        EXPECT_EQ(answers, 1);
        return response.value_or(MethodResponse::error("no_answer"));
    }
};

TEST_F(ChannelTest, RepliesOfEveryKindReachTheCaller)
{
    channel.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        if (call.method == "ok")
            result.success(ValueMap{{"echo", call.arguments}});
        else if (call.method == "fail")
            result.error("boom", "it broke", Value(int32_t(7)));
        else if (call.method == "empty")
            result.success();
        else
            result.notImplemented();
    });

    MethodResponse ok = call("ok", Value("hi"));
    ASSERT_EQ(ok.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(ok.value, Value(ValueMap{{"echo", "hi"}}));

    MethodResponse fail = call("fail");
    ASSERT_EQ(fail.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(fail.code, "boom");
    EXPECT_EQ(fail.message, "it broke");
    EXPECT_EQ(fail.details, Value(int32_t(7)));
    EXPECT_FALSE(fail.isSuccess());

    MethodResponse empty = call("empty");
    ASSERT_EQ(empty.kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(empty.value.isNull());

    EXPECT_EQ(call("other").kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(ChannelTest, ChannelWithoutHandlerIsNotImplemented)
{
    EXPECT_EQ(call("anything").kind, MethodResponse::Kind::NotImplemented);

    channel.setMethodCallHandler([](const MethodCall &, const MethodResult &r) { r.success(); });
    EXPECT_EQ(call("anything").kind, MethodResponse::Kind::Success);
    channel.setMethodCallHandler({});
    EXPECT_EQ(call("anything").kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(ChannelTest, CallsAndRepliesKeepTheirOrder)
{
    std::vector<int> handled;
    channel.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
        handled.push_back(int(*call.arguments.integer()));
        result.success(call.arguments);
    });
    std::vector<int> replies;
    for (int32_t i = 0; i < 50; ++i) {
        channel.invokeMethod("n", Value(i), [&](const MethodResponse &r) {
            replies.push_back(int(*r.value.integer()));
        });
    }
    // Nothing is delivered inside invokeMethod.
    EXPECT_TRUE(handled.empty());
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(handled[i], i);
        EXPECT_EQ(replies[i], i);
    }
}

TEST_F(ChannelTest, DeliveryIsNeverReentrant)
{
    // A handler that calls again and spins a nested event loop must not see the second call
    // while it is still running.
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    channel.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
        ++depth;
        ++calls;
        deepest = std::max(deepest, depth);
        if (call.method == "outer") {
            channel.invokeMethod("inner");
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        result.success();
        --depth;
    });
    EXPECT_EQ(call("outer").kind, MethodResponse::Kind::Success);
    ASSERT_TRUE(spinUntil([&] { return calls == 2; }));
    EXPECT_EQ(deepest, 1);
}

TEST_F(ChannelTest, EachCallIsAnsweredExactlyOnce)
{
    struct Case {
        const char *name;
        std::function<void(const MethodResult &)> handle;
        MethodResponse::Kind expected;
        std::string code;
    };
    std::optional<MethodResult> kept;
    const std::vector<Case> cases = {
        {"success twice keeps the first",
         [](const MethodResult &r) { r.success(Value("first")); r.success(Value("second")); },
         MethodResponse::Kind::Success, ""},
        {"error after success is dropped",
         [](const MethodResult &r) { r.success(); r.error("late"); },
         MethodResponse::Kind::Success, ""},
        {"dropped unanswered is an error",
         [](const MethodResult &) {}, MethodResponse::Kind::Error, "unanswered"},
        {"an exception becomes an error",
         [](const MethodResult &) { throw std::runtime_error("bad"); },
         MethodResponse::Kind::Error, "handler_exception"},
        {"an exception after answering keeps the answer",
         [](const MethodResult &r) { r.success(); throw 5; }, MethodResponse::Kind::Success, ""},
        {"a copy answered later still counts once",
         [&](const MethodResult &r) { kept = r; }, MethodResponse::Kind::Error, "late"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kept.reset();
        channel.setMethodCallHandler(
            [&](const MethodCall &, const MethodResult &result) { c.handle(result); });
        std::vector<MethodResponse> answers;
        channel.invokeMethod("m", {}, [&](const MethodResponse &r) { answers.push_back(r); });
        spinUntil([&] { return !answers.empty() || kept.has_value(); });
        if (kept) {
            EXPECT_TRUE(answers.empty());
            kept->error("late");
            kept->success();
            kept.reset();
        }
        ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
        queue.runUntilIdle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, c.expected);
        EXPECT_EQ(answers[0].code, c.code);
    }
}

TEST_F(ChannelTest, AnswerFromAnotherThreadArrivesOnTheUiThread)
{
    std::thread worker;
    channel.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
        worker = std::thread([result] { result.success(Value("from worker")); });
    });
    QThread *replyThread = nullptr;
    std::optional<MethodResponse> response;
    channel.invokeMethod("m", {}, [&](const MethodResponse &r) {
        replyThread = QThread::currentThread();
        response = r;
    });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    worker.join();
    EXPECT_EQ(replyThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(response->value, Value("from worker"));
}

TEST_F(ChannelTest, HandlerOutlivesTheChannelObject)
{
    {
        MethodChannel temporary(messenger, "test_channel");
        temporary.setMethodCallHandler(
            [](const MethodCall &, const MethodResult &r) { r.success(Value("still here")); });
    }
    EXPECT_EQ(call("m").value, Value("still here"));
}

TEST_F(ChannelTest, GarbledMessagesAreReportedNotDelivered)
{
    bool handlerRan = false;
    channel.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) {
        handlerRan = true;
        r.success();
    });
    // A call that does not decode is answered with an error by the channel itself.
    std::optional<MethodResponse> response;
    messenger.send("test_channel", host::Bytes{0xFF, 0x01}, [&](const host::Bytes &reply) {
        host::codec::decodeResponse(reply, response.emplace());
    });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(response->kind, MethodResponse::Kind::Error);
    EXPECT_EQ(response->code, "bad_call");

    // A reply that does not decode reaches the caller as a failure.
    messenger.setMessageHandler("raw", [](const host::Bytes &, const host::BinaryReply &reply) {
        reply.send(host::Bytes{0x07});
    });
    MethodChannel raw(messenger, "raw");
    std::optional<MethodResponse> bad;
    raw.invokeMethod("m", {}, [&](const MethodResponse &r) { bad = r; });
    ASSERT_TRUE(spinUntil([&] { return bad.has_value(); }));
    EXPECT_EQ(bad->kind, MethodResponse::Kind::Error);
    EXPECT_EQ(bad->code, "bad_reply");
}

TEST(UiTaskQueueTest, PostsFromManyThreadsRunInOrderOnTheUiThread)
{
    UiTaskQueue queue;
    constexpr int kThreads = 4;
    constexpr int kTasks = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offThread{0};
    std::vector<std::thread> threads;
    QThread *ui = QThread::currentThread();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                queue.post([&, t, i] {
                    if (QThread::currentThread() != ui)
                        ++offThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(spinUntil([&] { return queue.pending() == 0; }));
    EXPECT_EQ(offThread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i)
            EXPECT_EQ(seen[t][i], i);
    }
}

// The UI thread takes up a task posted from another thread through Qt's event queue alone, with
// no other hand-over between the two: the task still finds what the poster wrote before posting
// (under ThreadSanitizer a report of this fails the run).
TEST(UiTaskQueueTest, ATaskPostedFromAnotherThreadSeesWhatThePosterWrote)
{
    UiTaskQueue queue;
    std::string written;
    std::string seen;
    // Relaxed: it tells the UI thread when to look, and orders nothing.
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        written = "before the post";
        queue.post([&] { seen = written; });
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed))
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents();
    poster.join();
    EXPECT_EQ(seen, "before the post");
}

TEST(UiTaskQueueTest, AFailingTaskDoesNotStopTheQueue)
{
    UiTaskQueue queue;
    bool after = false;
    queue.post([] { throw std::runtime_error("task failed"); });
    queue.post([&] { after = true; });
    EXPECT_TRUE(spinUntil([&] { return after; }));
}

TEST(UiTaskQueueTest, MessagesInFlightAreDroppedWhenTheMessengerGoes)
{
    UiTaskQueue queue;
    bool delivered = false;
    bool answered = false;
    {
        BinaryMessenger messenger(queue);
        messenger.setMessageHandler("c", [&](const host::Bytes &, const host::BinaryReply &r) {
            delivered = true;
            r.send({});
        });
        messenger.send("c", host::Bytes{1}, [&](const host::Bytes &) { answered = true; });
    }
    queue.runUntilIdle();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(answered);
}

} // namespace

namespace {

TEST(LinkedMessengerTest, EachEndHandlesWhatTheOtherSendsOnTheSameChannel)
{
    UiTaskQueue queue;
    BinaryMessenger app(queue);
    BinaryMessenger plugin(queue);
    BinaryMessenger::link(app, plugin);
    MethodChannel appSide(app, "shared");
    MethodChannel pluginSide(plugin, "shared");

    std::vector<std::string> pluginHeard;
    std::vector<std::string> appHeard;
    pluginSide.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
        pluginHeard.push_back(call.method);
        result.success(Value("from plugin"));
    });
    appSide.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
        appHeard.push_back(call.method);
        result.success(Value("from app"));
    });

    std::optional<MethodResponse> toPlugin;
    std::optional<MethodResponse> toApp;
    appSide.invokeMethod("ask", {}, [&](const MethodResponse &r) { toPlugin = r; });
    pluginSide.invokeMethod("onEvent", ValueMap{{"eventName", "x"}},
                            [&](const MethodResponse &r) { toApp = r; });
    ASSERT_TRUE(spinUntil([&] { return toPlugin && toApp; }));
    EXPECT_EQ(pluginHeard, std::vector<std::string>{"ask"});
    EXPECT_EQ(appHeard, std::vector<std::string>{"onEvent"});
    EXPECT_EQ(toPlugin->value, Value("from plugin"));
    EXPECT_EQ(toApp->value, Value("from app"));
}

TEST(LinkedMessengerTest, ACallToAGoneEndIsAnsweredNotImplemented)
{
    UiTaskQueue queue;
    BinaryMessenger app(queue);
    std::optional<MethodResponse> answer;
    {
        BinaryMessenger plugin(queue);
        BinaryMessenger::link(app, plugin);
        MethodChannel(plugin, "c").setMethodCallHandler(
            [](const MethodCall &, const MethodResult &r) { r.success(); });
        MethodChannel(app, "c").invokeMethod("m", {}, [&](const MethodResponse &r) { answer = r; });
    }
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, MethodResponse::Kind::NotImplemented);
    // The survivor talks to itself again rather than to freed memory.
    std::optional<MethodResponse> self;
    MethodChannel(app, "c").invokeMethod("m", {}, [&](const MethodResponse &r) { self = r; });
    ASSERT_TRUE(spinUntil([&] { return self.has_value(); }));
    EXPECT_EQ(self->kind, MethodResponse::Kind::NotImplemented);
}

} // namespace
