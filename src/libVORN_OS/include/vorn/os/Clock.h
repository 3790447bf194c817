#pragma once

#include <chrono>
#include <stop_token>

namespace vorn::os {

/// A monotonic clock that can be slept on. Code that waits is handed one, so that it can be run in virtual time.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    /// The real clock. Any thread may use it.
    static Clock& system();

    virtual TimePoint now() const = 0;
    /// Returns at the deadline, or as soon as `stop` is requested.
    virtual void sleepUntil(TimePoint deadline, const std::stop_token& stop) = 0;

    void sleepFor(Duration duration, const std::stop_token& stop = {}) { sleepUntil(now() + duration, stop); }
};

} // namespace vorn::os
