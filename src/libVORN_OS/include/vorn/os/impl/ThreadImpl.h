#pragma once

#include <vorn/os/Runnable.h>
#include <vorn/os/Semaphore.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace vorn::os::impl {

/// One operating-system thread. It runs this object's hooks, which by default are those of a delegate.
///
/// One thread at a time calls `start`; any thread may call the rest. A class that overrides `run` must `close` in its
/// own destructor: by the time this one joins, the derived part is gone.
class ThreadImpl : public Runnable {
public:
    /// The delegate is not owned.
    explicit ThreadImpl(Runnable* delegate = nullptr) : delegate(delegate) {}
    ~ThreadImpl() override;

    /// Returns when `threadInit` has run on the new thread. Gives false when that failed or the thread is running.
    virtual bool start();
    /// Starts the thread and returns at once, in place of `start`, for a class whose `threadInit` cannot fail. A thread
    /// that accepts connections then never waits for the system to schedule the one that serves each. Gives false when
    /// no thread could be made or one is running.
    bool launch();
    /// Sets the closing flag and waits for the thread to end. Gives 0, or -1 when called on the thread itself.
    int join();
    /// Sets the closing flag, asks the delegate to close, and joins.
    void close() override;

    bool isClosing() const { return closing; }
    bool isRunning() const { return active; }

    bool threadInit() override;
    void run() override;
    void threadRelease() override;
    void beforeStart() override;
    void afterStart(bool success) override;

protected:
    /// What the thread is for, as a log line about it says; nothing by default.
    virtual std::string describeThread() const { return {}; }
    /// Says in the log that the thread did not start, and why; a class that tells it in its own way says nothing here.
    virtual void tellNotStarted(int error) const;

private:
    bool spawn();
    void execute();

    Runnable* const delegate;
    std::atomic<bool> active = false;
    std::atomic<bool> closing = false;

    Semaphore handshake{0};
    /// Whether `start` waits for the handshake.
    bool awaited = false;
    bool initialised = false;

    std::mutex joinMutex;
    /// The thread, while it has not been joined.
    std::optional<pthread_t> handle;
};

} // namespace vorn::os::impl
