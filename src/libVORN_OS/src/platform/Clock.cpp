#include <vorn/os/Clock.h>

#include <vorn/os/Lock.h>

#include <sys/prctl.h>

#include <condition_variable>
#include <thread>

namespace vorn::os {
namespace {

/// Linux lets a sleeping thread's timer fire up to 50 us late by default, to save power, which would make a loop of
/// 5 ms run 1 % slow. A thread that sleeps on the clock asks for its timers to be exact, once.
void makeTimersExact() {
    thread_local const bool asked = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(asked);
}

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void sleepUntil(TimePoint deadline, const std::stop_token& stop) override {
        makeTimersExact();
        if (!stop.stop_possible()) {
            std::this_thread::sleep_until(deadline);
        } else if (now() < deadline) {
            std::mutex mutex;
            WaitLock lock(mutex);
            std::condition_variable_any().wait_until(lock, stop, deadline, [] { return false; });
        }
    }
};

} // namespace

Clock& Clock::system() {
    static auto* const clock = new SystemClock; // Never destroyed: threads may still be waiting as the process ends.
    return *clock;
}

} // namespace vorn::os
