#include "Hold.h"
#include "TestSupport.h"

#include "business/home/main/base/model/BookWork.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A job's side of a test, shared, so a job left running by a failed test never reaches into the
// test's dead locals.
using test_support::Hold;

// What an awaiter saw when it resumed.
struct Outcome {
    bool resumed = false;
    std::thread::id thread;
    std::exception_ptr failure;
    bool capturesReleased = false;
};

// The outcome is shared for the reason the hold is.
QCoro::Task<void> awaitJob(const std::function<void()> &job, std::weak_ptr<void> captured,
                           std::shared_ptr<Outcome> outcome)
{
    try {
        co_await BookWork::run(job);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->thread = std::this_thread::get_id();
    outcome->capturesReleased = captured.expired();
    outcome->resumed = true;
}

// The job runs on a worker while the UI thread goes on handling events; the awaiter resumes on
// the UI thread only once the job has ended and the worker has let go of what it captured, and
// sees what the job wrote, or gets what it threw.
TEST(BookWorkTest, TheAwaiterResumesOnTheUiThreadWithWhatTheJobDidOrThrew)
{
    for (const bool throws : {false, true}) {
        const auto hold = std::make_shared<Hold>();
        const auto written = std::make_shared<std::thread::id>();
        auto captured = std::make_shared<int>(0);
        const std::weak_ptr<void> capturedSeen = captured;
        const auto outcome = std::make_shared<Outcome>();
        {
            const std::function<void()> job = [hold, written, captured, throws] {
                hold->begin();
                *written = std::this_thread::get_id();
                if (throws)
                    throw std::runtime_error("the job failed");
            };
            captured.reset();
            awaitJob(job, capturedSeen, outcome);
        }
        ASSERT_TRUE(hold->waitUntilBegun());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->resumed) << "resumed while the job ran";
        hold->release();
        ASSERT_TRUE(test_support::spinUntil([&] { return outcome->resumed; }, 10000));
        EXPECT_EQ(outcome->thread, std::this_thread::get_id());
        EXPECT_NE(*written, std::thread::id()) << "the job's write was not seen";
        EXPECT_NE(*written, std::this_thread::get_id()) << "the job ran on the UI thread";
        EXPECT_TRUE(outcome->capturesReleased);
        EXPECT_EQ(bool(outcome->failure), throws);
        if (outcome->failure) {
            EXPECT_THROW(std::rethrow_exception(outcome->failure), std::runtime_error);
        }
    }
}

// A job's failure is let go of on the UI thread, whenever its worker ends: the awaiter reads it
// there, and its last release is to be ordered after that read where ThreadSanitizer sees it.
TEST(BookWorkTest, AJobsFailureIsLetGoOfOnTheUiThread)
{
    struct Shared {
        Hold handedBack;
        std::mutex mutex;
        std::thread::id letGoOn;
    };
    struct Failure {
        std::shared_ptr<Shared> shared;
        ~Failure()
        {
            const std::lock_guard lock(shared->mutex);
            shared->letGoOn = std::this_thread::get_id();
        }
    };
    const auto shared = std::make_shared<Shared>();
    BookWork::setHandedBackForTest([shared] { shared->handedBack.begin(); });
    // A failed check leaves no worker held.
    const struct Unhook {
        std::shared_ptr<Shared> shared;
        ~Unhook()
        {
            BookWork::setHandedBackForTest(nullptr);
            shared->handedBack.release();
        }
    } unhook{shared};
    const auto outcome = std::make_shared<Outcome>();
    {
        const std::function<void()> job = [shared] { throw Failure{shared}; };
        awaitJob(job, {}, outcome);
    }
    // The worker stays just past the hand-back while the awaiter takes the failure and lets go.
    ASSERT_TRUE(shared->handedBack.waitUntilBegun());
    ASSERT_TRUE(test_support::spinUntil([&] { return outcome->resumed; }, 10000));
    ASSERT_TRUE(outcome->failure);
    outcome->failure = nullptr;
    shared->handedBack.release();
    const auto letGoOn = [&] {
        const std::lock_guard lock(shared->mutex);
        return shared->letGoOn;
    };
    ASSERT_TRUE(test_support::spinUntil([&] { return letGoOn() != std::thread::id(); }, 10000));
    EXPECT_EQ(letGoOn(), std::this_thread::get_id());
}

// An opening does not wait behind an import: two jobs run side by side, and each awaiter resumes
// when its own job ends.
TEST(BookWorkTest, TwoJobsRunSideBySide)
{
    const auto first = std::make_shared<Hold>();
    const auto second = std::make_shared<Hold>();
    const auto firstOutcome = std::make_shared<Outcome>();
    const auto secondOutcome = std::make_shared<Outcome>();
    {
        const std::function<void()> firstJob = [first] { first->begin(); };
        const std::function<void()> secondJob = [second] { second->begin(); };
        awaitJob(firstJob, {}, firstOutcome);
        awaitJob(secondJob, {}, secondOutcome);
    }
    const bool firstBegan = first->waitUntilBegun();
    const bool secondBegan = second->waitUntilBegun();
    EXPECT_TRUE(firstBegan && secondBegan) << "the second job waited behind the first";
    second->release();
    EXPECT_TRUE(test_support::spinUntil([&] { return secondOutcome->resumed; }, 10000));
    EXPECT_FALSE(firstOutcome->resumed);
    first->release();
    ASSERT_TRUE(test_support::spinUntil([&] { return firstOutcome->resumed; }, 10000));
    EXPECT_FALSE(firstOutcome->failure);
    EXPECT_FALSE(secondOutcome->failure);
}

// A book's tree being destroyed on one worker while a division or an opening is asked for: the
// job waits until it is gone, so that its new record or tree is never made beside it.
TEST(BookWorkTest, AJobAskedForWhileATreeIsDestroyedStartsOnceItIsGone)
{
    struct Shared {
        Hold destroying;
        std::atomic<bool> destroyed = false;
        std::atomic<bool> jobWaits = false;
        std::atomic<bool> jobRan = false;
        std::atomic<bool> jobSawItGone = false;
    };
    const auto shared = std::make_shared<Shared>();
    BookWork::setWaitingForDisposalForTest([shared] { shared->jobWaits = true; });
    const struct Unhook {
        ~Unhook() { BookWork::setWaitingForDisposalForTest(nullptr); }
    } unhook;
    BookWork::dispose([shared] {
        shared->destroying.begin();
        shared->destroyed = true;
    });
    ASSERT_TRUE(shared->destroying.waitUntilBegun());

    const auto outcome = std::make_shared<Outcome>();
    {
        const std::function<void()> job = [shared] {
            shared->jobSawItGone = shared->destroyed.load();
            shared->jobRan = true;
        };
        awaitJob(job, {}, outcome);
    }
    // The destruction ends once the job waits for it, or once the job ran without waiting.
    ASSERT_TRUE(test_support::spinUntil([&] { return shared->jobWaits || shared->jobRan; }, 10000));
    shared->destroying.release();
    ASSERT_TRUE(test_support::spinUntil([&] { return outcome->resumed; }, 10000));
    EXPECT_TRUE(shared->jobSawItGone) << "the job ran while the tree was being destroyed";
    EXPECT_FALSE(outcome->failure);
}

} // namespace
