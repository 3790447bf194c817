/*
 * Runs an attached object at a rate given in cycles per second.
 */
#include <vorn/os/RateThreadWrapper.h>

#include <vorn/os/impl/Numbers.h>

#include <cstdio>

namespace vorn::os {

// The caller keeps ownership, unless this is the object already owned, which then stays owned.
bool RateThreadWrapper::attach(Runnable& runnable) {
    if (&runnable != owned.get()) {
        owned.reset();
    }
    attached = &runnable;
    return true;
}

// Takes ownership; null attaches the idle object instead, so that there is one to run.
bool RateThreadWrapper::attach(Runnable* runnable) {
    if (runnable != owned.get()) {
        owned.reset(runnable);
    }
    attached = owned ? owned.get() : &nothing;
    return true;
}

// A rate of zero or less gives a period of 0. With polling the period is set but no thread is
// started.
bool RateThreadWrapper::open(double framerate, bool polling) {
    int periodMs = 0;
    if (framerate > 0) {
        periodMs = impl::saturate<int>(1000 / framerate + 0.5);
        std::printf("Setting framerate to: %.0lf[Hz] (thread period %d[ms])\n", framerate, periodMs);
    } else {
        std::printf("No framerate specified, polling the device\n");
    }
    setRate(periodMs);
    return polling || start();
}

} // namespace vorn::os
