#pragma once

#include <vorn/os/Clock.h>

#include <algorithm>

namespace vorn::test {

/// A clock that moves only when it is slept on. For one thread.
class VirtualClock : public os::Clock {
public:
    TimePoint now() const override { return time; }
    void sleepUntil(TimePoint deadline, const std::stop_token& /*stop*/) override { time = std::max(time, deadline); }

    /// The time since the clock was made.
    Duration elapsed() const { return time.time_since_epoch(); }

private:
    TimePoint time;
};

} // namespace vorn::test
