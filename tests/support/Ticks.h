#pragma once

#include <vorn/os/Lock.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace vorn::test {

/// The moments at which something happened, noted by any thread, so that a test can look at the gaps between them.
class Ticks {
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    void tick() {
        const os::Lock lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
    }

    void clear() {
        const os::Lock lock(mutex);
        times.clear();
    }

    std::size_t count() const {
        const os::Lock lock(mutex);
        return times.size();
    }

    /// The mean of the first `gaps` gaps; there must have been as many.
    Milliseconds meanGap(std::size_t gaps) const {
        const os::Lock lock(mutex);
        return Milliseconds(times.at(gaps) - times.front()) / static_cast<double>(gaps);
    }

private:
    mutable std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
};

} // namespace vorn::test
