// A job runs its work on a thread of its own and tells its owner once, on the
// window's thread, through the event loop; a job that goes first tells no one.
#include "tests/support/QtTestApp.h"
#include "toolkit/Job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tarnwick {
namespace {

TEST(JobTest, ItFinishesOnceOnTheWindowsThreadWithItsFailure)
{
    test::EnsureQtApplication();
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& each : {Case{"ends", false}, Case{"throws", true}}) {
        SCOPED_TRACE(each.name);
        std::atomic<bool> workOnWindowThread{true};
        const std::thread::id window = std::this_thread::get_id();
        int told = 0;
        bool toldOnWindowThread = false;
        std::string failure;
        std::unique_ptr<Job> job;
        job = std::make_unique<Job>(
            [&] {
                workOnWindowThread = std::this_thread::get_id() == window;
                if (each.fails)
                    throw std::runtime_error("no room");
            },
            [&](Job& ended) {
                ++told;
                toldOnWindowThread = std::this_thread::get_id() == window;
                EXPECT_TRUE(ended.Done());
                try {
                    if (ended.Failure())
                        std::rethrow_exception(ended.Failure());
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                job.reset(); // the owner may end the job inside its completion
            });
        // Nothing is told before the event loop runs.
        while (!job->Done())
            std::this_thread::yield();
        EXPECT_EQ(told, 0);
        ASSERT_TRUE(test::YieldUntil([&] { return told > 0; }));
        test::YieldUntil([] { return false; }, 50);
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(toldOnWindowThread);
        EXPECT_FALSE(workOnWindowThread);
        EXPECT_EQ(job, nullptr);
        EXPECT_EQ(failure, each.fails ? "no room" : "");
    }
}

TEST(JobTest, AJobEndedByItsOwnerIsStoppedWaitedForAndNeverTells)
{
    test::EnsureQtApplication();
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::atomic<bool> workEnded{false};
    bool told = false;
    auto job = std::make_unique<Job>(
        [&] {
            started = true;
            while (!stop)
                std::this_thread::yield();
            workEnded = true;
        },
        [&](Job&) { told = true; }, [&] { stop = true; });
    while (!started)
        std::this_thread::yield();
    job.reset();
    EXPECT_TRUE(workEnded) << "the thread is joined before the job goes";
    test::YieldUntil([] { return false; }, 50);
    EXPECT_FALSE(told);
}

} // namespace
} // namespace tarnwick
