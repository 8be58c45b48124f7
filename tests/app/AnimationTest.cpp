/*
 * Drives a CustomAnimationController, the frame-index helper and a flip-book widget against a
 * VirtualTimeSource, so each advance() steps animations by an exact amount of time. The fixture
 * records every statusChanged emission in order. Tests then check end positions together with the
 * exact forward, reverse, completed and dismissed sequence. They cover how each running type
 * places and continues the animation, that loop and mirror never end, that a disposed controller
 * ignores later running types, and how a position maps to a flip-book frame.
 */
#include "base/widget/CustomAnimationController.h"
#include "base/widget/CustomAnimationRunningType.h"
#include "base/widget/FrameAnimationIndex.h"
#include "framework/core/VirtualTimeSource.h"

#include "WidgetViewHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Status = CustomAnimationController::Status;
using Type = CustomAnimationRunningType;

class AnimationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With a 100 ms pass, each ms moves the position by 0.01, so the 48 ms advances below move
        // it by 0.48. The test's expected values are given for 50 ms, which is why its tolerance
        // is 0.021.
        controller.setDuration(100);
        // The signal carries an int, so each value is cast back to Status and appended in the
        // order it was emitted.
        QObject::connect(&controller, &CustomAnimationController::statusChanged,
                         [this](int status) { statuses.push_back(Status(status)); });
    }
    // Counts completed and dismissed entries, each comparison adding 0 or 1; loop and mirror tests
    // expect 0.
    int ends() const
    {
        int count = 0;
        for (Status status : statuses)
            count += status == Status::completed || status == Status::dismissed;
        return count;
    }

    // Declared before the controller, so by member order it is constructed before it and destroyed
    // after it.
    VirtualTimeSource time;
    CustomAnimationController controller;
    std::vector<Status> statuses;
};

TEST_F(AnimationTest, EachRunningTypeStartsWhereItShould)
{
    struct Case {
        Type type;
        double startAt;
        double after50;
        bool running;
    };
    // Traced with 0.48 per 48 ms: play 0.2 → 0.68, playReverse 0.6 → 0.12, playFromStart 0 → 0.48,
    // playReverseFromEnd 1 → 0.52, loop 0.8 → 1.28 wrapped to 0.28, mirror 0.8 → 1 then back to
    // 0.72. For stop, the position stays where it was set and the controller is not running.
    const std::vector<Case> cases = {
        {Type::play, 0.2, 0.7, true},
        {Type::playReverse, 0.6, 0.1, true},
        {Type::playFromStart, 0.6, 0.5, true},
        {Type::playReverseFromEnd, 0.2, 0.5, true},
        {Type::loop, 0.8, 0.3, true},
        {Type::mirror, 0.8, 0.7, true},
        {Type::stop, 0.4, 0.4, false},
    };
    for (const Case &c : cases) {
        controller.setPosition(c.startAt);
        controller.apply(int(c.type));
        time.advance(48);
        EXPECT_NEAR(controller.position(), c.after50, 0.021) << customAnimationRunningTypeText(c.type).toStdString();
        EXPECT_EQ(controller.running(), c.running) << customAnimationRunningTypeText(c.type).toStdString();
        // Halts the case's run so the next case starts only from its own setPosition.
        controller.stop();
    }
    EXPECT_EQ(customAnimationRunningTypeText(Type::playReverseFromEnd),
              QStringLiteral("CustomAnimationRunningType.playReverseFromEnd"));
}

TEST_F(AnimationTest, PlayTurnedToReverseHalfwayRunsBackAndEndsOnce)
{
    controller.apply(int(Type::play));
    time.advance(48);
    // Switching at about 0.48 with playReverse turns back from there, and 1000 ms is ample to
    // reach 0. The recorded sequence shows one dismissed and no completed, because 1 is never
    // reached.
    controller.apply(int(Type::playReverse));
    time.advance(1000);
    EXPECT_EQ(controller.position(), 0.0);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::forward, Status::reverse, Status::dismissed}));
}

TEST_F(AnimationTest, LoopAndMirrorNeverEnd)
{
    controller.apply(int(Type::loop));
    // 1000 ms is ten 100 ms passes, yet no pass reports an end.
    time.advance(1000);
    EXPECT_EQ(ends(), 0);
    EXPECT_TRUE(controller.running());

    statuses.clear();
    controller.apply(int(Type::mirror));
    time.advance(1000);
    EXPECT_EQ(ends(), 0);
    // It swings: forwards and backwards alternate.
    ASSERT_GE(statuses.size(), 4u);
    // Each status must differ from the one before, so the mirror reports forward and reverse
    // alternately, at least four times within the second.
    for (size_t i = 1; i < statuses.size(); ++i)
        EXPECT_NE(statuses[i], statuses[i - 1]);
}

TEST_F(AnimationTest, ADisposedAnimationIgnoresEveryRunningType)
{
    controller.apply(int(Type::play));
    // The dispose comes before any time passes, so the position stays 0. Neither the play nor the
    // later playFromStart produces an end.
    controller.dispose();
    time.advance(1000);
    controller.apply(int(Type::playFromStart));
    time.advance(1000);
    EXPECT_EQ(controller.position(), 0.0);
    EXPECT_EQ(ends(), 0);
}

TEST_F(AnimationTest, FrameIndexShowsTheLastFrameOnlyAtTheEnd)
{
    struct Case {
        double position;
        int frames;
        int index;
    };
    // The expected indices match floor(position × (frames − 1)): 0.5 of 10 gives floor(4.5) = 4,
    // and 0.99 gives 8. Only 1.0 reaches frame 9, and a single frame is always index 0.
    const std::vector<Case> cases = {
        {0.0, 10, 0},  {0.05, 10, 0}, {0.12, 10, 1},  {0.5, 10, 4}, {0.99, 10, 8},
        {1.0, 10, 9},  {0.5, 1, 0},   {1.0, 1, 0},    {0.49, 2, 0}, {1.0, 2, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FrameAnimationIndex::frameAt(c.position, c.frames), c.index) << c.position << "/" << c.frames;
}

TEST_F(AnimationTest, AFlipBookPassOfTenFramesTakes300Ms)
{
    CustomAnimationController pass;
    // 10 frames × 30 ms each, so one pass takes 300 ms.
    pass.setDuration(10 * 30);
    pass.forward();
    // At 288 ms the position is 0.96, and floor(0.96 × 9) = 8, still short of the last frame.
    time.advance(288);
    EXPECT_LT(FrameAnimationIndex::frameAt(pass.position(), 10), 9);
    time.advance(16);
    EXPECT_EQ(FrameAnimationIndex::frameAt(pass.position(), 10), 9);
    EXPECT_EQ(pass.status(), Status::completed);
    // A restart for the next loop goes straight on, without a rest at frame 0.
    std::vector<Status> seen;
    QObject::connect(&pass, &CustomAnimationController::statusChanged, [&](int s) { seen.push_back(Status(s)); });
    // Restarting from 0 emits only forward, with no dismissed or completed between passes.
    pass.runFrom(0, true);
    EXPECT_EQ(seen, std::vector<Status>{Status::forward});
}

// A flip-book that starts out stopped learns its pass length before it first runs, so its first
// forward pass takes frames x interval, not the controller's default.
TEST(FrameAnimationImageTest, AFlipBookThatStartsStoppedStillTakesItsFullPass)
{
    VirtualTimeSource time;
    WidgetViewHost host;
    ASSERT_TRUE(host.load("FrameAnimationImage { objectName: \"book\"; interval: 30; playing: false\n"
                          "  frames: [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\"]\n"
                          "  property var ends: []\n"
                          "  onAnimationEnd: function(forward) { ends.push(forward) } }"));
    QQuickItem *book = host.find("book");
    ASSERT_NE(book, nullptr);
    // The book is created with playing false, so this second passes while it is stopped.
    time.advance(1000);
    // Clears anything recorded while stopped, so only ends of the pass that follows are counted.
    book->setProperty("ends", QVariantList{});
    book->setProperty("playing", true);
    // The same 300 ms arithmetic as the controller test: at 288 ms no end may have fired yet; 16
    // ms later exactly one forward end has.
    time.advance(288);
    EXPECT_TRUE(book->property("ends").toList().isEmpty()) << "a 10-frame pass at 30 ms ended early";
    time.advance(16);
    EXPECT_EQ(book->property("ends").toList(), QVariantList{true});
}

} // namespace
