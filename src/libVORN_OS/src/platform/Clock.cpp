#include <vorn/os/Clock.h>

#include <vorn/os/Lock.h>

#include <condition_variable>
#include <thread>

namespace vorn::os {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void sleepUntil(TimePoint deadline, const std::stop_token& stop) override {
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
