/*
 * Pauses the calling thread and reads the system clock as seconds since its epoch.
 */
#include <vorn/os/Time.h>

#include <vorn/os/impl/Numbers.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace vorn::os::Time {

using namespace std::chrono;

void delay(double seconds) {
    double whole = 0;
    const microseconds fraction(impl::saturate<int>(std::modf(seconds, &whole) * 1e6));
    // The sum is cut to whole milliseconds: 1.2345 s sleeps 1234 ms, while 0.0005 s becomes 0 ms
    // and only yields.
    const auto time = std::chrono::seconds(impl::saturate<int>(whole)) + duration_cast<milliseconds>(fraction);
    if (time > 0ms) {
        std::this_thread::sleep_for(time);
    } else {
        std::this_thread::yield();
    }
}

double now() { return duration<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch())).count(); }

int raiseTimerResolution() {
    return 0; // Linux timers are always at their finest.
}

} // namespace vorn::os::Time
