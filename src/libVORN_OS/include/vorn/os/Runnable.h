#pragma once

namespace vorn::os {

/// Work for a thread, with hooks around it.
class Runnable {
public:
    virtual ~Runnable() = default;

    // On the new thread, in this order. When `threadInit` gives false the others are skipped and the start fails.
    virtual bool threadInit() { return true; }
    virtual void run() {}
    virtual void threadRelease() {}

    // On the controlling thread.
    virtual void beforeStart() {}
    virtual void afterStart(bool /*success*/) {}
    /// Asks `run` to return.
    virtual void close() {}
};

} // namespace vorn::os
