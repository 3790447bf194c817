#pragma once

#include <atomic>
#include <memory>

namespace vorn::os {

/// The base of a class whose `run` has a thread of its own.
///
/// One thread controls it with `start` and `stop`; any may ask for its state. Stop it before it is destroyed, at the
/// latest in the derived class's destructor.
class Thread {
public:
    Thread();
    virtual ~Thread();

    /// Returns when `threadInit` has run on the new thread, and gives its verdict.
    bool start();
    /// Sets the stopping flag, calls `onStop` and waits for the thread to end.
    bool stop();

    /// Whether `run` has been asked to return.
    bool isStopping() const { return stopping; }
    bool isRunning() const;

    // On the new thread, in this order. When `threadInit` gives false the others are skipped.
    virtual bool threadInit() { return true; }
    virtual void run() = 0;
    virtual void threadRelease() {}

    // On the controlling thread.
    virtual void beforeStart() {}
    virtual void afterStart(bool /*success*/) {}
    /// The place to wake a `run` that may be blocked.
    virtual void onStop() {}

private:
    class ThreadCallbackAdapter;

    std::atomic<bool> stopping = false;
    std::unique_ptr<ThreadCallbackAdapter> implementation;
};

} // namespace vorn::os
