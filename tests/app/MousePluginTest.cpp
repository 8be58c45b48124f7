/*
 * Drives MousePlugin through a fake native end of the "mouse_plugin" channel and checks what
 * reaches a listener. A test registers a RecordingMouseListener with addListenMouseOperation,
 * which sends one call to the native side. It then pushes "onEvent" maps, each holding an event
 * name and a location, and the listener's heard log shows which callback ran and at what logical
 * position. Each test may set the device pixel ratio source, and TearDown clears it so no ratio
 * carries into the next test. One test loads the real plug-in libraries instead, and one runs with
 * no host at all.
 */
#include "NativeChannelHarness.h"

#include "mouse_plugin/MousePlugin.h"
#include "mouse_plugin/MousePluginEventListener.h"

#include <QPointF>

#include <gtest/gtest.h>

namespace {

using namespace native_channels;
using host::MethodResponse;
using host::Value;
using host::ValueList;
using host::ValueMap;

// Writes each call as its callback name and position, as "rightMouseDown 200,100".
class RecordingMouseListener : public MousePluginEventListener {
public:
    void leftMouseDown(QPointF p) override { record("leftMouseDown", p); }
    void leftMouseUp(QPointF p) override { record("leftMouseUp", p); }
    void rightMouseDown(QPointF p) override { record("rightMouseDown", p); }
    void rightMouseUp(QPointF p) override { record("rightMouseUp", p); }
    void mouseMove(QPointF p) override { record("mouseMove", p); }
    void leftMouseDragged(QPointF p) override { record("leftMouseDragged", p); }
    void rightMouseDragged(QPointF p) override { record("rightMouseDragged", p); }
    // The wheel callback takes no position, so only its name is logged.
    void mouseWheelMove() override { heard.push_back("mouseWheelMove"); }

    // The table test clears this before each event, so each row checks only the callbacks that its
    // own event caused.
    std::vector<std::string> heard;

private:
    // QString::number prints the shortest form, so 200.0 reads "200" and 1.5 stays "1.5"; this is
    // what lets the tables write expected positions as plain text.
    void record(const char *name, QPointF p)
    {
        heard.push_back(std::string(name) + " " + QString::number(p.x()).toStdString() + ","
                        + QString::number(p.y()).toStdString());
    }
};

// Builds the map an "onEvent" call carries. The location is any Value, so tests can also send
// lists of the wrong type, a single number or an empty value.
Value event(const char *name, Value location)
{
    return ValueMap{{"eventName", name}, {"location", std::move(location)}};
}

// Makes a list of double Values, the form a well-formed location takes in these tests.
ValueList numbers(std::initializer_list<double> values)
{
    ValueList list;
    for (double v : values)
        list.emplace_back(v);
    return list;
}

class MousePluginTest : public testing::Test {
protected:
    // Resets the ratio source to an empty one after each test, so a ratio set by one test never
    // scales the positions of the next.
    void TearDown() override { MousePlugin::setDevicePixelRatioSource({}); }
};

TEST_F(MousePluginTest, TheRealLibraryInstallsAHook)
{
    AttachedHost host;
    // QUORVEL_PLUGIN_DIR must name the built libraries. Without it, loadRealPlugins answers false
    // and the test stops here.
    ASSERT_TRUE(host.loadRealPlugins());
    RecordingMouseListener listener;
    // Any channel error is printed with the failure, so a thrown error can be told apart from a
    // plain false answer.
    Outcome<bool> outcome = finish(MousePlugin::instance().addListenMouseOperation(&listener));
    EXPECT_TRUE(outcome.value) << (outcome.channelError ? outcome.channelError->what() : "");
}

TEST_F(MousePluginTest, TurnsPhysicalIntoLogicalPixelsAndCallsTheNamedCallback)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "mouse_plugin");
    RecordingMouseListener listener;
    finish(MousePlugin::instance().addListenMouseOperation(&listener));
    // Registering sends exactly one call to the native end: addListenMouseOperation with an empty
    // map.
    ASSERT_EQ(native.calls().size(), 1u);
    EXPECT_EQ(native.calls()[0].method, "addListenMouseOperation");
    EXPECT_EQ(native.calls()[0].arguments, Value(ValueMap{}));

    struct Case {
        qreal ratio;
        Value event;
        std::vector<std::string> heard;
    };
    // Each row gives the ratio, the event and the log the listener should show. With ratio 1.5, a
    // physical 300,150 is divided down to 200,100, while ratio 1.0 passes positions through. A
    // third number in the location is ignored, a DoubleArray is taken like a list of doubles, and
    // an unknown name such as middleMouseDown reaches no callback.
    const Case cases[] = {
        {1.5, event("rightMouseDown", numbers({300.0, 150.0})), {"rightMouseDown 200,100"}},
        {1.0, event("rightMouseDown", numbers({300.0, 150.0})), {"rightMouseDown 300,150"}},
        {1.0, event("leftMouseDown", numbers({1.5, 2.5})), {"leftMouseDown 1.5,2.5"}},
        {1.5, event("leftMouseUp", numbers({15.0, 30.0})), {"leftMouseUp 10,20"}},
        {1.0, event("rightMouseUp", numbers({0.0, -4.0})), {"rightMouseUp 0,-4"}},
        {1.5, event("mouseMove", numbers({3.0, 6.0, 99.0})), {"mouseMove 2,4"}},
        {1.0, event("leftMouseDragged", numbers({7.0, 8.0})), {"leftMouseDragged 7,8"}},
        {1.0, event("rightMouseDragged", numbers({7.0, 8.0})), {"rightMouseDragged 7,8"}},
        {1.5, event("mouseMove", Value::DoubleArray{30.0, 45.0}), {"mouseMove 20,30"}},
        {1.0, event("mouseWheelMove", numbers({1.0, 2.0})), {"mouseWheelMove"}},
        // Fewer than two numbers: dropped, the wheel included.
        {1.0, event("mouseWheelMove", ValueList{}), {}},
        {1.0, event("leftMouseDown", numbers({300.0})), {}},
        {1.0, ValueMap{{"eventName", "leftMouseDown"}}, {}},
        {1.0, event("leftMouseDown", Value()), {}},
        {1.0, event("middleMouseDown", numbers({1.0, 2.0})), {}},
    };
    for (const Case &c : cases) {
        // The ratio is changed between rows without registering again, so the plugin must read it
        // for each event.
        MousePlugin::setDevicePixelRatioSource([ratio = c.ratio] { return ratio; });
        listener.heard.clear();
        MethodResponse answer = native.sendEvent(c.event);
        // Every row, including those whose event is dropped, must be answered with success.
        EXPECT_EQ(answer.kind, MethodResponse::Kind::Success) << describe(answer);
        EXPECT_EQ(listener.heard, c.heard) << c.ratio << " " << c.event.debugString();
    }
}

TEST_F(MousePluginTest, RejectsMalformedEventsWithoutCallingAnyListener)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "mouse_plugin");
    RecordingMouseListener listener;
    finish(MousePlugin::instance().addListenMouseOperation(&listener));

    struct Case {
        std::string method;
        Value arguments;
        MethodResponse::Kind answer;
    };
    // These inputs are all answered with an error: int32 numbers, a string among the numbers, a
    // location that is a single number, a null event name and a missing map. A method other than
    // onEvent is answered as not implemented.
    const Case cases[] = {
        {"onEvent", event("leftMouseDown", ValueList{std::int32_t(300), std::int32_t(150)}),
         MethodResponse::Kind::Error},
        {"onEvent", event("leftMouseDown", ValueList{1.0, "2"}), MethodResponse::Kind::Error},
        {"onEvent", event("leftMouseDown", Value(1.0)), MethodResponse::Kind::Error},
        {"onEvent", ValueMap{{"eventName", Value()}, {"location", numbers({1.0, 2.0})}},
         MethodResponse::Kind::Error},
        {"onEvent", Value(), MethodResponse::Kind::Error},
        {"mouseMove", event("mouseMove", numbers({1.0, 2.0})),
         MethodResponse::Kind::NotImplemented},
    };
    for (const Case &c : cases) {
        MethodResponse answer = native.send(c.method, c.arguments);
        EXPECT_EQ(answer.kind, c.answer) << c.arguments.debugString() << " -> " << describe(answer);
    }
    // None of these calls may reach the listener, whichever answer it got.
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(MousePluginTest, EveryListingOfAListenerHearsEachEventInOrder)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "mouse_plugin");
    MousePlugin::setDevicePixelRatioSource([] { return 1.0; });
    std::vector<std::string> order;
    // Overrides only the wheel callback, so each listener writes its own name into the shared
    // order.
    struct Named : RecordingMouseListener {
        Named(std::vector<std::string> *order, std::string name) : order(order), name(name) {}
        void mouseWheelMove() override { order->push_back(name); }
        std::vector<std::string> *order;
        std::string name;
    };
    Named first(&order, "first");
    Named second(&order, "second");
    {
        // This listener is registered and then destroyed before any event. The expected order has
        // no "gone", so the event must not reach it.
        Named gone(&order, "gone");
        finish(MousePlugin::instance().addListenMouseOperation(&gone));
    }
    finish(MousePlugin::instance().addListenMouseOperation(&first));
    finish(MousePlugin::instance().addListenMouseOperation(&second));
    // first is registered twice and the expected order lists it twice, so a repeated registration
    // is kept rather than merged.
    finish(MousePlugin::instance().addListenMouseOperation(&first));
    // Four registrations, counting the destroyed one, give four native calls.
    EXPECT_EQ(native.calls().size(), 4u);

    native.sendEvent(event("mouseWheelMove", numbers({1.0, 1.0})));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
}

TEST_F(MousePluginTest, FailsWithoutANativeSide)
{
    // Without an AttachedHost the call fails with "no_host". With a host but neither real
    // libraries nor a FakeNativeSide, nothing answers the channel and the call fails as not
    // implemented.
    RecordingMouseListener listener;
    EXPECT_TRUE(finish(MousePlugin::instance().addListenMouseOperation(&listener))
                    .failedWith("no_host"));
    AttachedHost host;
    EXPECT_TRUE(finish(MousePlugin::instance().addListenMouseOperation(&listener))
                    .failedWith(ChannelError::kNotImplemented));
}

TEST_F(MousePluginTest, AnUnknownRatioLeavesPositionsUnscaled)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "mouse_plugin");
    RecordingMouseListener listener;
    finish(MousePlugin::instance().addListenMouseOperation(&listener));
    // A ratio of 0 is not divided by: the positions 30,45 reach the listener unchanged.
    MousePlugin::setDevicePixelRatioSource([] { return 0.0; });
    native.sendEvent(event("mouseMove", numbers({30.0, 45.0})));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"mouseMove 30,45"});
}

} // namespace
