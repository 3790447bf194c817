#include <vorn/os/impl/CancellationScope.h>

#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vorn::os::impl {
namespace {

thread_local const CancellationScope* innermost = nullptr;

} // namespace

/// Cancels scopes at their deadlines. One thread serves every scope of the process, so that the connections that a
/// flood of peers opens at once cost no thread each for their deadlines. It leaves once it has been idle a while.
///
/// Its two locks are taken in this order: `startMutex`, then `mutex`. It runs the stop callbacks holding neither.
class CancellationScope::Alarms final : public ThreadImpl {
public:
    /// Never destroyed, because scopes end while the process ends.
    static Alarms& get() {
        static const bool prepared = [] {
            instance = new Alarms();
            std::atexit([] { get().collect(); });
            pthread_atfork(
                holdForFork, [] { instance->mutex.unlock(); }, renewInChild);
            return true;
        }();
        static_cast<void>(prepared);
        return *instance;
    }

    /// Gives false when there is no thread to keep the deadline.
    bool set(Clock::TimePoint deadline, std::stop_source& target) {
        if (schedule(deadline, target)) {
            return true;
        }
        // Every wait fails while the system has no thread to give, which is told once, until a start succeeds.
        if (!outageTold.exchange(true)) {
            Logger::get().error("The deadline thread could not start, so waits for peers give up at once until it can");
        }
        return false;
    }

    /// Returns once the target can no longer be cancelled from here.
    void clear(Clock::TimePoint deadline, std::stop_source& target) {
        std::unique_lock lock(mutex);
        forget(deadline, target);
        changed.wait(lock, [&] { return firing != &target; });
    }

    void setThreadsAvailable(std::function<bool()> available) {
        const std::lock_guard starting(startMutex);
        threadsAvailable = std::move(available);
    }

    void run() override {
        std::unique_lock lock(mutex);
        while (awaitAlarm(lock)) {
            const auto next = pending.begin();
            // A copy, since the entry may be cleared while this waits.
            if (const Clock::TimePoint due = next->first; Clock::system().now() < due) {
                changed.wait_until(lock, due);
                continue;
            }
            firing = next->second;
            pending.erase(next);
            lock.unlock();
            firing->request_stop();
            lock.lock();
            firing = nullptr;
            changed.notify_all();
        }
        awake = false;
    }

private:
    /// Each deadline set while there is no thread tries to start one, and `set` tells the outage once for them all.
    void tellNotStarted(int /*error*/) const override {}

    /// Starts the thread, and when the system has none to give, tries once more after a moment, since threads that
    /// are ending may free some.
    bool startThread() {
        const auto attempt = [this] {
            join(); // The thread that went to sleep may not yet have ended.
            return (!threadsAvailable || threadsAvailable()) && start();
        };
        if (attempt()) {
            return true;
        }
        std::this_thread::sleep_for(kStartRetry);
        return attempt();
    }

    /// Adds the deadline, and starts the thread if it is not awake. A deadline that is set while the thread is
    /// starting waits to see whether it starts, so that none is left without a thread to fire it; when that start
    /// fails, it is dropped with the rest. A flood of deadlines thus costs one attempt, and the next deadline tries
    /// again. Gives false, having dropped the deadline, when there is no thread to keep it.
    bool schedule(Clock::TimePoint deadline, std::stop_source& target) {
        std::unique_lock lock(mutex);
        pending.emplace(deadline, &target);
        changed.notify_all();
        if (awake && !starting) {
            return true;
        }
        const unsigned failuresBefore = failedStarts;
        lock.unlock();
        const std::lock_guard startingLock(startMutex);
        lock.lock();
        bool kept = awake;
        if (!kept && failedStarts == failuresBefore) {
            awake = starting = true;
            lock.unlock();
            kept = startThread();
            lock.lock();
            starting = false;
            if (!kept) {
                awake = false;
                ++failedStarts;
            } else {
                outageTold = false;
            }
        }
        if (!kept) {
            forget(deadline, target);
        }
        return kept;
    }

    /// Before `fork`: a child must not inherit a callback that is running, as ending it would wait for a thread that
    /// the child does not have. `mutex` is then held until the fork is done, so that none begins.
    static void holdForFork() {
        std::unique_lock lock(instance->mutex);
        instance->changed.wait(lock, [] { return instance->firing == nullptr; });
        lock.release();
    }

    /// A child of `fork` has only the thread that forked, and no deadline thread, though it has a copy of the state,
    /// taken while `mutex` was held. It starts with no deadlines: those of other threads belong to scopes that never
    /// end here, and those of its own thread would interrupt sockets that it shares with its parent, which may well
    /// have ended the scope in time. The scopes that it inherits are therefore never cancelled at a deadline.
    static void renewInChild() {
        instance = new Alarms(); // The other is left as it is, with its lock held.
    }

    /// Joins a thread that has ended by itself, so that none is left behind when the process ends. One that is still
    /// waiting is left alone, and does not hold the end up. The start is held off first: a thread that another scope
    /// started after the look at `awake` would never end, and joining it would hang the end.
    void collect() {
        const std::lock_guard starting(startMutex);
        {
            const std::lock_guard lock(mutex);
            leaving = true;
            if (awake) {
                return;
            }
        }
        join();
    }

    /// Waits until there is an alarm. Gives false when the thread has been idle long enough to end, which it no longer
    /// does once the process is ending: it would be left behind.
    bool awaitAlarm(std::unique_lock<std::mutex>& lock) {
        const auto anyAlarm = [this] { return !pending.empty(); };
        if (changed.wait_for(lock, kIdleLife, anyAlarm)) {
            return true;
        }
        if (leaving) {
            changed.wait(lock, anyAlarm);
        }
        return leaving;
    }

    /// How long the thread waits for another deadline before it ends.
    static constexpr std::chrono::seconds kIdleLife{1};
    /// How long a start that found no thread to be had waits before it tries again.
    static constexpr std::chrono::milliseconds kStartRetry{20};

    Alarms() = default;
    ~Alarms() override { close(); }

    void forget(Clock::TimePoint deadline, const std::stop_source& target) {
        const auto [first, last] = pending.equal_range(deadline);
        for (auto entry = first; entry != last; ++entry) {
            if (entry->second == &target) {
                pending.erase(entry);
                return;
            }
        }
    }

    std::mutex startMutex;
    std::mutex mutex;
    std::condition_variable changed;
    static inline Alarms* instance = nullptr;

    /// Held with `startMutex`.
    std::function<bool()> threadsAvailable;

    std::multimap<Clock::TimePoint, std::stop_source*> pending;
    /// The target whose callbacks are running, outside the lock.
    std::stop_source* firing = nullptr;
    /// Whether there is a thread to fire what is pending, once it is not `starting`.
    bool awake = false;
    bool starting = false;
    unsigned failedStarts = 0;
    /// Whether the log has said that no thread could be started, since the last start that succeeded.
    std::atomic<bool> outageTold = false;
    bool leaving = false;
};

CancellationScope::CancellationScope(const std::stop_token& trigger) : outer(std::exchange(innermost, this)) {
    inherit();
    link.emplace(trigger, [this] { source.request_stop(); });
}

CancellationScope::CancellationScope(Clock::TimePoint deadline)
    : outer(std::exchange(innermost, this)), deadline(deadline) {
    inherit();
    if (!Alarms::get().set(deadline, source)) {
        unkept = true;
        source.request_stop();
    }
}

CancellationScope::~CancellationScope() {
    // One that ended out of order would leave a scope that lives on pointing at it.
    // clang-format off
    VORN_ASSERT(innermost==this);
    // clang-format on
    if (deadline) {
        Alarms::get().clear(*deadline, source);
    }
    innermost = outer;
}

/// A shorter wait inside a longer one must not outlast it.
void CancellationScope::inherit() {
    if (outer != nullptr) {
        inherited.emplace(outer->source.get_token(), [this] { source.request_stop(); });
    }
}

std::stop_token CancellationScope::current() {
    return innermost != nullptr ? innermost->source.get_token() : std::stop_token();
}

bool CancellationScope::deadlineUnkept() {
    for (const CancellationScope* scope = innermost; scope != nullptr; scope = scope->outer) {
        if (scope->unkept) {
            return true;
        }
    }
    return false;
}

void CancellationScope::setThreadsAvailable(std::function<bool()> available) {
    Alarms::get().setThreadsAvailable(std::move(available));
}

PeerDeadline::PeerDeadline(std::optional<Clock::Duration> allowance, std::function<void()> interrupt) {
    if (allowance) {
        scope.emplace(Clock::system().now() + *allowance);
    } else {
        scope.emplace(std::stop_token()); // Cancelled with the scope around it alone.
    }
    arm(std::move(interrupt));
}

PeerDeadline::PeerDeadline(Clock::TimePoint deadline, std::function<void()> interrupt) {
    scope.emplace(deadline);
    arm(std::move(interrupt));
}

void PeerDeadline::arm(std::function<void()> interrupt) {
    cancelled = CancellationScope::current();
    neverKept = CancellationScope::deadlineUnkept();
    interruption.emplace(cancelled, std::move(interrupt));
}

bool PeerDeadline::disarm() {
    // The callback first: ending it waits for it if it is running. The scope's end then waits for the deadline thread
    // to be done with it, after which its cancellation can no longer change.
    interruption.reset();
    scope.reset();
    return cancelled.stop_requested();
}

} // namespace vorn::os::impl
