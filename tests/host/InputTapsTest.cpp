/*
 * Checks that the host's input taps see key and pointer events delivered to a window, report their
 * details, and can keep them from reaching it. An InputTapFilter built over a KeyTap and a
 * PointerTap turns each delivery to the window into a KeyTapEvent or PointerTapEvent and
 * dispatches it to that tap's listeners, and a listener returning true consumes the event.
 * CountingWindow records what got through. A last test drives a KeyTap directly to check listeners
 * added or removed while an event is being dispatched.
 */
#include "embedding/InputTaps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

using host::InputTapFilter;
using host::KeyTap;
using host::KeyTapEvent;
using host::PointerTap;
using host::PointerTapEvent;

namespace {

// A window that counts what reaches it, to see whether the taps let an event through.
class CountingWindow : public QWindow {
public:
    // Each counter goes up once per delivered event of its kind, so after n sends that no listener
    // consumes it equals n.
    int keys = 0;
    int mice = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
    void mousePressEvent(QMouseEvent *) override { ++mice; }
    void mouseReleaseEvent(QMouseEvent *) override { ++mice; }
    void mouseMoveEvent(QMouseEvent *) override { ++mice; }
    void wheelEvent(QWheelEvent *) override { ++mice; }
};

class InputTapsTest : public ::testing::Test {
protected:
    KeyTap keys;
    PointerTap pointer;
    // keys and pointer are declared before filter, so they are built before it is handed them and
    // are destroyed after it.
    InputTapFilter filter{keys, pointer};
    CountingWindow window;

    // Installed before each test body, so every event a test sends passes through the taps.
    void SetUp() override { filter.install(); }

    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text,
                 QObject *target = nullptr)
    {
        // Scan code 38 and virtual key 0x61 are fixed so the tests can check they come through as
        // nativeScanCode and nativeVirtualKey. With no target the event goes to the window.
        QKeyEvent event(type, key, modifiers, 38, 0x61, 0, text);
        QCoreApplication::sendEvent(target ? target : &window, &event);
    }
};

TEST_F(InputTapsTest, KeyEventsReachTheTapWithTheirDetails)
{
    std::vector<KeyTapEvent> seen;
    keys.addListener([&](const KeyTapEvent &e) {
        seen.push_back(e);
        // Returning false lets each event go on, which is why the window still counts all three at
        // the end.
        return false;
    });
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "A");
    sendKey(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    // AltGr held: Qt's group switch.
    sendKey(QEvent::KeyPress, Qt::Key_At, Qt::GroupSwitchModifier, "@");

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, KeyTapEvent::Type::Down);
    EXPECT_EQ(seen[0].qtKey, Qt::Key_A);
    // Qt's Control and Shift flags arrive as the host's own modifier bits, compared as an unsigned
    // mask.
    EXPECT_EQ(seen[0].modifiers, unsigned(host::ControlModifier | host::ShiftModifier));
    EXPECT_EQ(seen[0].nativeScanCode, 38u);
    EXPECT_EQ(seen[0].nativeVirtualKey, 0x61u);
    EXPECT_EQ(seen[0].text, "A");
    EXPECT_EQ(seen[1].type, KeyTapEvent::Type::Up);
    EXPECT_EQ(seen[1].modifiers, 0u);
    EXPECT_EQ(seen[2].modifiers, unsigned(host::AltGrModifier));
    EXPECT_EQ(window.keys, 3);
}

TEST_F(InputTapsTest, AConsumedEventNeverReachesTheWindowButEveryListenerSeesIt)
{
    int first = 0;
    int second = 0;
    // The first listener consumes the event, yet the second is still called; only the window loses
    // it.
    keys.addListener([&](const KeyTapEvent &) { ++first; return true; });
    keys.addListener([&](const KeyTapEvent &) { ++second; return false; });
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(window.keys, 0);
}

TEST_F(InputTapsTest, OnlyWindowDeliveriesCount)
{
    // Qt Quick forwards the window's event to its items; the tap must not see it twice.
    int seen = 0;
    keys.addListener([&](const KeyTapEvent &) { ++seen; return false; });
    QObject item;
    // Sent to a plain object instead of the window, the event is passed over by the filter, so
    // seen stays 0 until the next send.
    sendKey(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", &item);
    EXPECT_EQ(seen, 0);
    sendKey(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(seen, 1);
}

TEST_F(InputTapsTest, PointerEventsCarryTypeButtonPositionAndScale)
{
    std::vector<PointerTapEvent> seen;
    pointer.addListener([&](const PointerTapEvent &e) {
        seen.push_back(e);
        return false;
    });
    const QPointF at(12.5, 40);
    // The release below names Left as the button that changed while no buttons remain held, and
    // the tap is expected to report Left.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A wheel turn with angle delta (0, -120); the tap is expected to carry -120 in wheelDeltaY.
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    for (QEvent *e : std::initializer_list<QEvent *>{&press, &move, &release, &wheel})
        QCoreApplication::sendEvent(&window, e);

    ASSERT_EQ(seen.size(), 4u);
    const struct {
        PointerTapEvent::Type type;
        PointerTapEvent::Button button;
    } expected[] = {
        {PointerTapEvent::Type::Press, PointerTapEvent::Button::Right},
        {PointerTapEvent::Type::Move, PointerTapEvent::Button::None},
        {PointerTapEvent::Type::Release, PointerTapEvent::Button::Left},
        {PointerTapEvent::Type::Wheel, PointerTapEvent::Button::None},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, expected[i].type);
        EXPECT_EQ(seen[i].button, expected[i].button);
        EXPECT_DOUBLE_EQ(seen[i].x, 12.5);
        EXPECT_DOUBLE_EQ(seen[i].y, 40);
        // Positions stay as given, (12.5, 40), and the scale matches the window's own
        // devicePixelRatio.
        EXPECT_DOUBLE_EQ(seen[i].devicePixelRatio, window.devicePixelRatio());
    }
    EXPECT_EQ(seen[3].wheelDeltaY, -120);
    EXPECT_EQ(window.mice, 4);
}

// Drives a KeyTap by hand to check the walk over listeners when a listener adds or removes
// listeners mid-dispatch.
TEST(TapTest, ListenersMayComeAndGoWhileAnEventIsWalked)
{
    KeyTap tap;
    std::vector<std::string> calls;
    int second = 0;
    int third = 0;
    tap.addListener([&](const KeyTapEvent &) {
        calls.push_back("first");
        tap.removeListener(second);  // removed before its turn: not called
        tap.addListener([&](const KeyTapEvent &) { calls.push_back("late"); return false; });
        return false;
    });
    // second would consume the event, but first removes it before its turn, so dispatch returns
    // false.
    second = tap.addListener([&](const KeyTapEvent &) { calls.push_back("second"); return true; });
    third = tap.addListener([&](const KeyTapEvent &) {
        calls.push_back("third");
        tap.removeListener(third);  // removing itself is safe
        return false;
    });

    // Round one: first runs, second is gone, the late listener added during the walk is not
    // called, and third runs and removes itself.
    EXPECT_FALSE(tap.dispatch(KeyTapEvent{}));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    tap.dispatch(KeyTapEvent{});
    // Round two: third is gone and the late listener from round one now runs; first adds another
    // late one, which again waits for the next dispatch.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

} // namespace
