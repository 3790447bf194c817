/*
 * Runs a periodic thread with an empty body and sets the mean period it reports against the one
 * asked for, so that the figure reflects the thread's timing and not any work.
 */
#include "support/Suite.h"

#include <vorn/os/RateThread.h>
#include <vorn/os/Time.h>

namespace vorn::bench {
namespace {

class IdleThread : public os::RateThread {
public:
    using RateThread::RateThread;
    void run() override {}
};

Figure meanPeriod(int periodMs) {
    IdleThread thread(periodMs);
    thread.start();
    // Long enough for about 2,000 periods of 1 ms, or 200 of 10 ms.
    os::Time::delay(2);
    thread.stop();
    return {thread.getEstimatedPeriod(), static_cast<double>(periodMs), "ms"};
}

} // namespace

void define(Suite& suite) {
    suite.measure("RateThread of 1 ms: mean period / period", 1.10, [] { return meanPeriod(1); });
    suite.measure("RateThread of 10 ms: mean period / period", 1.02, [] { return meanPeriod(10); });
}

} // namespace vorn::bench
