#pragma once

#include <vorn/os/RateThread.h>
#include <vorn/os/Runnable.h>

#include <memory>

namespace vorn::os {

/// Drives any `Runnable` at a frame rate, on a thread of its own or step by step. Controlled by one thread.
class RateThreadWrapper : public RateThread {
public:
    explicit RateThreadWrapper(Clock& clock = Clock::system()) : RateThread(0, clock) {}
    ~RateThreadWrapper() override { stop(); }

    // Only while the thread is not running. A reference is borrowed; a pointer is taken over.
    bool attach(Runnable& runnable);
    bool attach(Runnable* runnable);

    /// Sets the rate, in hertz; 0 or less runs the cycles back to back. Starts the thread unless the caller is
    /// `polling` with `step`. Gives false when the thread does not start.
    bool open(double framerate = -1, bool polling = false);

    bool threadInit() override { return attached->threadInit(); }
    void run() override { attached->run(); }
    void threadRelease() override { attached->threadRelease(); }
    void beforeStart() override { attached->beforeStart(); }
    void afterStart(bool success) override { attached->afterStart(success); }

private:
    Runnable nothing;
    std::unique_ptr<Runnable> owned;
    Runnable* attached = &nothing;
};

} // namespace vorn::os
