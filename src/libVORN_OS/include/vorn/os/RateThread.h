#pragma once

#include <vorn/os/Clock.h>

#include <memory>

namespace vorn::os {

/// The base of a class whose `run` is called once per period, counted from the start of each cycle. A cycle that
/// overruns is followed at once by the next, and missed cycles are not made up.
///
/// One thread controls it, with `start` and `stop` or else with `step`; any may call the rest. Stop it before it is
/// destroyed, at the latest in the derived class's destructor.
class RateThread {
public:
    explicit RateThread(int periodMs, Clock& clock = Clock::system());
    virtual ~RateThread();

    /// Returns when `threadInit` has run on the new thread, and gives its verdict.
    bool start();
    /// Lets the current `run` finish, and waits for the thread to end.
    void stop();
    bool isRunning() const;

    /// Runs one cycle, its sleep included, on the calling thread.
    bool step();

    /// Sets the period from the next sleep on.
    bool setRate(int periodMs);

    /// The statistics start afresh with the next cycle.
    void resetStatistics();
    unsigned getIterations() const;
    /// The mean time from one cycle's start to the next, in milliseconds; 0 until there were two.
    double getEstimatedPeriod() const;
    /// The mean time spent in `run`, in milliseconds.
    double getEstimatedUsedTime() const;

    // On the new thread. When `threadInit` gives false the others are skipped.
    virtual bool threadInit() { return true; }
    virtual void run() = 0;
    virtual void threadRelease() {}

    // On the controlling thread.
    virtual void beforeStart() {}
    virtual void afterStart(bool /*success*/) {}

private:
    class RateThreadCallbackAdapter;
    std::unique_ptr<RateThreadCallbackAdapter> implementation;
};

} // namespace vorn::os
