#include <vorn/os/RateThread.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <algorithm>
#include <utility>

namespace vorn::os {
namespace {

struct Statistics {
    unsigned cycles = 0;
    unsigned periods = 0;
    Clock::Duration periodSum{};
    Clock::Duration usedSum{};
    Clock::TimePoint lastStart;
};

double meanMilliseconds(Clock::Duration sum, unsigned count) {
    return count == 0 ? 0 : std::chrono::duration<double, std::milli>(sum).count() / count;
}

} // namespace

class RateThread::RateThreadCallbackAdapter final : public impl::ThreadImpl {
public:
    RateThreadCallbackAdapter(RateThread& owner, Clock& clock) : owner(owner), clock(clock) {}

    bool threadInit() override { return owner.threadInit(); }
    void threadRelease() override { owner.threadRelease(); }
    void afterStart(bool success) override { owner.afterStart(success); }

    void beforeStart() override {
        stopper = {};
        owner.beforeStart();
    }

    void run() override {
        const std::stop_token stop = stopper.get_token();
        while (!stop.stop_requested()) {
            step(stop);
        }
    }

    /// Each gap is counted from the start of its own cycle, so that no cycle follows another sooner than the period:
    /// a sleep that ended late is not made up for by a short one. The mean period is thus a little longer than the
    /// period, by the time the system takes to wake the thread.
    void step(const std::stop_token& stop = {}) {
        const Clock::TimePoint start = cycle();
        clock.sleepUntil(start + period.load(), stop);
    }

    void close() override {
        stopper.request_stop();
        ThreadImpl::close();
    }

    void setPeriod(unsigned milliseconds) { period = std::chrono::milliseconds(milliseconds); }

    void resetStatistics() {
        const Lock lock(mutex);
        resetPending = true;
    }

    Statistics getStatistics() const {
        const Lock lock(mutex);
        return statistics;
    }

private:
    /// Gives the time at which it started.
    Clock::TimePoint cycle() {
        const Clock::TimePoint start = clock.now();
        recordStart(start);
        owner.run();
        recordEnd(clock.now());
        return start;
    }

    void recordStart(Clock::TimePoint start) {
        const Lock lock(mutex);
        if (std::exchange(resetPending, false)) {
            statistics = {};
        }
        if (statistics.cycles > 0) {
            statistics.periodSum += start - statistics.lastStart;
            ++statistics.periods;
        }
        statistics.lastStart = start;
    }

    void recordEnd(Clock::TimePoint end) {
        const Lock lock(mutex);
        statistics.usedSum += end - statistics.lastStart;
        ++statistics.cycles;
    }

    RateThread& owner;
    Clock& clock;
    std::atomic<std::chrono::milliseconds> period{};
    /// Also cuts the sleep short, so that stopping a slow thread does not take a whole period.
    std::stop_source stopper;

    mutable std::mutex mutex;
    Statistics statistics;
    bool resetPending = false;
};

RateThread::RateThread(int periodMs, Clock& clock)
    : implementation(std::make_unique<RateThreadCallbackAdapter>(*this, clock)) {
    setRate(periodMs);
}

RateThread::~RateThread() { stop(); }

bool RateThread::start() { return implementation->start(); }

void RateThread::stop() { implementation->close(); }

bool RateThread::isRunning() const { return implementation->isRunning(); }

bool RateThread::step() {
    implementation->step();
    return true;
}

bool RateThread::setRate(int periodMs) {
    implementation->setPeriod(static_cast<unsigned>(periodMs));
    return true;
}

void RateThread::resetStatistics() { implementation->resetStatistics(); }

unsigned RateThread::getIterations() const { return implementation->getStatistics().cycles; }

double RateThread::getEstimatedPeriod() const {
    const Statistics statistics = implementation->getStatistics();
    return meanMilliseconds(statistics.periodSum, statistics.periods);
}

double RateThread::getEstimatedUsedTime() const {
    const Statistics statistics = implementation->getStatistics();
    return meanMilliseconds(statistics.usedSum, statistics.cycles);
}

} // namespace vorn::os
