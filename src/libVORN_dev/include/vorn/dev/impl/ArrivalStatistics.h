#pragma once

#include <algorithm>

namespace vorn::dev::impl {

/// How regularly the messages of a stream arrive. A plain value; its owner guards it.
struct ArrivalStatistics {
    explicit ArrivalStatistics(double now) : prevArrival(now), lastArrival(now) {}

    /// Counts a message that arrived at that time, and gives the time since the one before; 0 for the first.
    double note(double arrival) {
        const double interval = count > 0 ? arrival - prevArrival : 0;
        if (count > 0) {
            intervalSum += interval;
            maxInterval = std::max(maxInterval, interval);
            minInterval = std::min(minInterval, interval);
        }
        prevArrival = lastArrival = arrival;
        ++count;
        return interval;
    }

    void reset(double now) { *this = ArrivalStatistics(now); }

    int count = 0;
    // In seconds.
    double intervalSum = 0;
    double maxInterval = 0;
    double minInterval = 1e22;
    double prevArrival;
    double lastArrival;
};

} // namespace vorn::dev::impl
