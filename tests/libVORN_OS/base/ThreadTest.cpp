/*
 * Runs threads, rate threads, semaphores and delays through their normal course and their awkward
 * cases. Semaphores hold a thread at a known point, and polling with a deadline covers what
 * another thread must get done. The rate tests that check exact times take them from a virtual
 * clock, which the jobs themselves can move forward, so periods and overruns come out as exact
 * numbers.
 */
#include <vorn/os/Thread.h>

#include "support/Capture.h"
#include "support/VirtualClock.h"
#include "support/Waiting.h"

#include <vorn/os/Lock.h>
#include <vorn/os/RateThreadWrapper.h>
#include <vorn/os/Semaphore.h>
#include <vorn/os/Time.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <gmock/gmock.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <utility>

namespace vorn::os {
namespace {

using namespace std::chrono_literals;
using namespace test;

/// Notes its hooks in the order they are called. Its body waits until it is stopped.
class Diary : public Thread {
public:
    explicit Diary(bool initialises) : initialises(initialises) {}

    void beforeStart() override { note("before"); }
    bool threadInit() override {
        note("init");
        return initialises;
    }
    void afterStart(bool success) override { note(success ? "started" : "failed"); }
    void run() override {
        // A stop that comes before this wait is not lost, because the semaphore keeps its post.
        woken.wait();
        // Noting "stopping" shows that the stop flag is already set when onStop wakes the body.
        note(isStopping() ? "stopping" : "woken");
    }
    void onStop() override { woken.post(); }
    void threadRelease() override { note("release"); }

    std::string take() {
        const Lock lock(mutex);
        return std::exchange(notes, {});
    }

private:
    void note(const std::string& what) {
        const Lock lock(mutex);
        notes += what + ' ';
    }

    const bool initialises;
    Semaphore woken{0};
    // Guards the notes, which the running thread writes and the test's thread takes.
    std::mutex mutex;
    std::string notes;
};

TEST(Thread, RunsItsHooksInOrderAndCanBeStartedAgain) {
    Diary thread(true);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(thread.start());
        EXPECT_TRUE(thread.isRunning());
        EXPECT_FALSE(thread.start()) << "it is running already";
        EXPECT_TRUE(thread.stop());
        EXPECT_FALSE(thread.isRunning());
        // Taking empties the diary, so the second round must produce the full sequence again. The
        // refused second start leaves no note at all.
        EXPECT_EQ(thread.take(), "before init started stopping release ");
    }
    EXPECT_TRUE(thread.stop());
}

TEST(Thread, DoesNotRunWhenItsInitialisationFails) {
    Diary thread(false);
    EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(thread.start()); }),
                testing::StartsWith("vorn: Child thread did not start: "));
    EXPECT_FALSE(thread.isRunning());
    // The failure is still reported to afterStart, but neither run nor threadRelease is called.
    EXPECT_EQ(thread.take(), "before init failed ");
}

TEST(Thread, MayStopItself) {
    struct Quitter : Thread {
        // A thread cannot wait for its own end, so stop must return here instead of joining.
        void run() override { stop(); }
    } thread;
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(eventually([&] { return !thread.isRunning(); }));
    thread.stop();
}

TEST(Thread, LaunchedReturnsBeforeTheThreadRunsAndCountsAsRunningUntilItEnds) {
    struct Gated : Runnable {
        bool threadInit() override {
            entered.wait(); // Only once the launch has returned.
            return true;
        }
        void run() override { leave.wait(); }
        Semaphore entered{0};
        Semaphore leave{0};
    } body;
    impl::ThreadImpl thread(&body);
    // The body's threadInit is still blocked at this point. A launch that waited for it, as start
    // does, would never return.
    ASSERT_TRUE(thread.launch());
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.launch());
    body.entered.post();
    body.leave.post();
    EXPECT_EQ(thread.join(), 0);
    EXPECT_FALSE(thread.isRunning());

    // A start after it waits for its own thread's initialisation as ever.
    body.entered.post();
    // The post has to come before this call: start waits for threadInit, which would otherwise
    // block on entered for ever.
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.isRunning());
    body.leave.post();
    thread.join();
}

TEST(Semaphore, CountsAndKeepsWaitingThroughSignals) {
    // Static, because a lambda that serves as a signal handler cannot capture anything.
    static std::atomic<int> signals = 0;
    // The flags stay zero, so without SA_RESTART a signal can break off a blocking wait with
    // EINTR, which the semaphore has to absorb.
    struct sigaction action {};
    action.sa_handler = [](int) { ++signals; };
    sigaction(SIGUSR1, &action, nullptr);

    Semaphore semaphore(1);
    semaphore.post();
    std::atomic<int> passed = 0;
    std::jthread waiter([&] {
        for (; passed < 3; ++passed) {
            semaphore.wait();
        }
    });
    EXPECT_TRUE(eventually([&] { return passed == 2; }));
    // Signals are sent until more than 120 were handled; a failing pthread_kill also ends the
    // loop.
    EXPECT_TRUE(eventually([&] { return pthread_kill(waiter.native_handle(), SIGUSR1) != 0 || signals > 120; }));
    EXPECT_EQ(passed, 2);
    // Lets the third wait through. Without it the jthread's destructor would join a waiter that
    // never ends.
    semaphore.post();
}

TEST(Time, DelaysAtLeastTheWholeMilliseconds) {
    const auto start = std::chrono::steady_clock::now();
    // The first two values must not block or trap the caller; 0.0209 seconds holds 20 whole
    // milliseconds, the least that has to pass.
    for (const double seconds : {-1e300, std::nan(""), 0.0005, 0.0209}) {
        Time::delay(seconds);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_NEAR(Time::now(), static_cast<double>(std::time(nullptr)), kDeadline.count());
}

class Job : public Runnable {
public:
    explicit Job(std::function<void()> work, bool initialises = true)
        : work(std::move(work)), initialises(initialises) {}
    bool threadInit() override { return initialises; }
    void run() override { work(); }

private:
    std::function<void()> work;
    bool initialises;
};

TEST(RateThread, SleepsTheExactRemainderAndDoesNotMakeUpForOverruns) {
    VirtualClock clock;
    // The job captures this by reference, so a new value takes effect from the next step.
    Clock::Duration work = 3250us;
    RateThreadWrapper thread(clock);
    thread.attach(new Job([&] { clock.sleepFor(work); }));
    // 1000 / 96 is cut to a period of 10 ms. With true as second argument no thread runs, and the
    // test makes each step itself.
    EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(thread.open(96, true)); }),
              "Setting framerate to: 96[Hz] (thread period 10[ms])\n");
    EXPECT_FALSE(thread.isRunning());

    thread.step();
    // A period is the gap between two starts, so one step alone gives none.
    EXPECT_EQ(thread.getEstimatedPeriod(), 0);
    thread.step();
    EXPECT_EQ(clock.elapsed(), 20ms);
    EXPECT_EQ(thread.getEstimatedPeriod(), 10);
    EXPECT_EQ(thread.getEstimatedUsedTime(), 3.25);

    thread.resetStatistics();
    work = 25ms;
    thread.step();
    EXPECT_EQ(thread.getIterations(), 1U);
    work = 0ms;
    thread.step();
    // The long step runs from 20 to 45 ms and does not sleep. The next one starts at 45 and sleeps
    // its full 10 ms, to 55, instead of catching up.
    EXPECT_EQ(clock.elapsed(), 55ms);
    // Only the gap from 20 to 45 counts: the reset also forgot the earlier start at 10.
    EXPECT_EQ(thread.getEstimatedPeriod(), 25);
}

TEST(RateThread, CountsEachGapFromTheStartOfItsCycleEvenAfterALateWakeUp) {
    struct LateClock : VirtualClock {
        void sleepUntil(TimePoint deadline, const std::stop_token& stop) override {
            // Each sleep ends 1 ms late, except the third, which ends 40 ms late.
            VirtualClock::sleepUntil(deadline + (++sleeps == 3 ? 40ms : 1ms), stop);
        }
        int sleeps = 0;
    } clock;
    std::vector<int> starts;
    RateThreadWrapper thread(clock);
    thread.attach(new Job([&] {
        starts.push_back(static_cast<int>(clock.elapsed() / 1ms));
        if (starts.size() == 6) {
            thread.stop();
        }
    }));
    ASSERT_TRUE(thread.open(50));
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    // Each deadline is the last actual start plus 20 ms: 42 + 20 + 40 gives 102, and the next
    // start is 102 + 20 + 1 = 123.
    EXPECT_THAT(starts, testing::ElementsAre(0, 21, 42, 102, 123, 144));
}

TEST(RateThread, StopsWithoutSleepingOutItsPeriod) {
    std::atomic<int> runs = 0;
    Job job([&] { ++runs; });
    RateThreadWrapper thread;
    thread.attach(job);
    for (const int expected : {1, 2}) {
        // The period is 10000 seconds, so each opening runs the job just once, and stop has to
        // break off the sleep.
        ASSERT_TRUE(thread.open(0.0001));
        EXPECT_TRUE(eventually([&] { return runs == expected; }));
        thread.stop();
    }
}

TEST(RateThread, OpenFailsWhenTheThreadDoesNotStart) {
    RateThreadWrapper thread;
    // The job's body fails the test if it is ever run after the refused initialisation.
    thread.attach(new Job([] { FAIL(); }, false));
    EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(thread.open(0)); }), "No framerate specified, polling the device\n");
}

} // namespace
} // namespace vorn::os
