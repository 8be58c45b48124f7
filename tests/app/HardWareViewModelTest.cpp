/*
 * Checks that HardWareViewModel passes input on to each receiver registered beside it through
 * BusinessDelegator::init, in registration order. The fixture owns the host, a shared log and two
 * InputRecorder receivers, "reader" and "sleep". The first test drives real Qt events into a
 * window through the host's input filter and the loaded plugins. The second injects native mouse
 * events through FakeNativeSide and checks the conversion from physical to logical pixels under
 * ratios set with MousePlugin::setDevicePixelRatioSource. After each input, settle() must run,
 * because delivery passes through the host's task queue and the Qt event loop.
 */
#include "NativeChannelHarness.h"

#include "business/home/main/base/hardware/HardWareViewModel.h"
#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/VirtualTimeSource.h"
#include "mouse_plugin/MousePlugin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace native_channels;
using host::Value;
using host::ValueList;
using host::ValueMap;

// Writes every call it hears into the shared log as "<name> <call> <argument>".
class InputRecorder : public BaseChangeNotifier, public HardWareViewModelEvent {
public:
    // The name prefixes each line, so the order of calls across both receivers can be read from
    // one shared log.
    InputRecorder(QString name, std::shared_ptr<QStringList> log) : _name(std::move(name)), _log(std::move(log)) {}
    void virtualKeyDown(const QStringList &keys) override { put("virtualKeyDown " + keys.join(',')); }
    void leftMouseDown() override { put("leftMouseDown"); }
    void leftMouseUp() override { put("leftMouseUp"); }
    void rightMouseDown(QPointF p) override
    {
        // QString::arg on a double prints whole values without a fraction, so 200.0 appears as
        // "200", as the expected strings assume.
        put(QStringLiteral("rightMouseDown %1,%2").arg(p.x()).arg(p.y()));
    }
    void rightMouseUp() override { put("rightMouseUp"); }
    void mouseMove() override { put("mouseMove"); }
    void leftMouseDragged() override { put("leftMouseDragged"); }
    void rightMouseDragged() override { put("rightMouseDragged"); }
    void mouseWheelMove() override { put("mouseWheelMove"); }

private:
    void put(const QString &line) { _log->append(_name + ' ' + line); }
    QString _name;
    std::shared_ptr<QStringList> _log;
};

class HardWareViewModelTest : public testing::Test {
protected:
    // Resets the ratio source so that a ratio a test installs does not carry into the next test.
    void TearDown() override { MousePlugin::setDevicePixelRatioSource({}); }

    void settle()
    {
        // Several passes let work queued by one side during a pass be drained by the next.
        for (int i = 0; i < 3; ++i) {
            host.context().taskQueue().runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    VirtualTimeSource time;
    AttachedHost host;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    // The tests register reader before sleep, so every expected pair lists reader first.
    InputRecorder reader{QStringLiteral("reader"), log};
    InputRecorder sleep{QStringLiteral("sleep"), log};
};

// Real input in a window of ours, through the host's filter and the real hook libraries.
TEST_F(HardWareViewModelTest, InputInOurWindowReachesEveryReceiverInRegistrationOrder)
{
    ASSERT_TRUE(host.loadRealPlugins());
    host.context().installInputFilter();
    QWindow window;
    window.resize(300, 200);
    window.show();

    HardWareViewModel hub;
    settle();
    // Stdout is captured only to keep plugin output out of the test log; the captured text is
    // discarded.
    auto send = [&](QEvent &&event) {
        testing::internal::CaptureStdout();
        QCoreApplication::sendEvent(&window, &event);
        settle();
        testing::internal::GetCapturedStdout();
    };
    // A release reports no buttons held; a press or move reports the given button as held.
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, QPointF at) {
        return QMouseEvent(type, at, window.mapToGlobal(at), button,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    };

    // The hub exists but no receiver is registered yet, so this key press must leave the log
    // empty.
    send(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, 0x61, 0));
    EXPECT_TRUE(log->isEmpty()) << "nothing goes anywhere before a page registers the hub";

    auto bus = BusinessDelegator::create();
    // The hub sits between the two receivers, and both still hear every call.
    bus->init({&reader, &hub, &sleep});
    // Of these three key events, only this press yields an entry; the release and the lone Shift
    // press add nothing to the expected log.
    send(QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier, 0, 0xff53, 0));
    send(QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::ControlModifier, 0, 0xff53, 0));
    send(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, 0xffe1, 0));
    send(mouse(QEvent::MouseButtonPress, Qt::RightButton, {30, 40}));
    send(mouse(QEvent::MouseButtonRelease, Qt::RightButton, {30, 40}));
    // A middle-button press yields no entry in the expected log.
    send(mouse(QEvent::MouseButtonPress, Qt::MiddleButton, {30, 40}));
    send(mouse(QEvent::MouseButtonPress, Qt::LeftButton, {1, 2}));
    send(mouse(QEvent::MouseMove, Qt::NoButton, {3, 4}));
    // Two wheel events are sent, one vertical and one horizontal, but the expected log holds only
    // one mouseWheelMove per receiver.
    send(QWheelEvent({5, 5}, window.mapToGlobal(QPointF(5, 5)), {}, {0, -120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false));
    send(QWheelEvent({5, 5}, window.mapToGlobal(QPointF(5, 5)), {}, {120, 0}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false));

    const double r = window.devicePixelRatio();
    // The position is rounded to whole physical pixels and back. At ratio 1.75, 30 becomes 52.5,
    // rounds to 53, and is reported as about 30.29.
    const QString right = QStringLiteral("rightMouseDown %1,%2").arg(std::round(30 * r) / r).arg(std::round(40 * r) / r);
    EXPECT_EQ(*log, (QStringList{"reader virtualKeyDown 17,39", "sleep virtualKeyDown 17,39",
                                 "reader " + right, "sleep " + right,
                                 "reader rightMouseUp", "sleep rightMouseUp",
                                 "reader leftMouseDown", "sleep leftMouseDown",
                                 "reader mouseMove", "sleep mouseMove",
                                 "reader mouseWheelMove", "sleep mouseWheelMove"}));
}

// The native side reports physical pixels; receivers get logical ones.
TEST_F(HardWareViewModelTest, PositionsArriveInLogicalPixelsAtScale1And15)
{
    FakeNativeSide mouseSide(host.context(), "mouse_plugin");
    FakeNativeSide keySide(host.context(), "keyboard_plugin");
    HardWareViewModel hub;
    // Constructing the hub registers listeners on both native sides; the test waits until each
    // side has recorded a call.
    ASSERT_TRUE(test_support::spinUntil([&] { return !mouseSide.calls().empty() && !keySide.calls().empty(); }));
    EXPECT_EQ(mouseSide.calls().front().method, "addListenMouseOperation");
    EXPECT_EQ(keySide.calls().front().method, "addListenKeyboardInput");

    auto bus = BusinessDelegator::create();
    bus->init({&reader, &hub});
    struct Row {
        double ratio;
        ValueList location;
        QString heard;
    };
    // At 1.5, 300,150 becomes 200,100 and 0,-3 becomes 0,-2. A location with only one value must
    // deliver nothing.
    const Row rows[] = {
        {1.0, {300.0, 150.0}, "reader rightMouseDown 300,150"},
        {1.5, {300.0, 150.0}, "reader rightMouseDown 200,100"},
        {1.5, {0.0, -3.0}, "reader rightMouseDown 0,-2"},
        {1.5, {300.0}, QString()},
    };
    for (const Row &row : rows) {
        MousePlugin::setDevicePixelRatioSource([ratio = row.ratio] { return ratio; });
        log->clear();
        // The send still counts as a success for the one-value location; only the log shows that
        // nothing was delivered.
        ASSERT_TRUE(mouseSide.sendEvent(ValueMap{{"eventName", "rightMouseDown"}, {"location", row.location}})
                        .kind == host::MethodResponse::Kind::Success);
        EXPECT_EQ(*log, row.heard.isEmpty() ? QStringList() : QStringList{row.heard}) << row.ratio;
    }
}

} // namespace
