#include <vorn/os/impl/CancellationScope.h>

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
            pthread_atfork([] { instance->mutex.lock(); }, [] { instance->mutex.unlock(); }, renewInChild);
            return true;
        }();
        static_cast<void>(prepared);
        return *instance;
    }

    /// Gives false when there is no thread to keep the deadline.
    bool set(Clock::TimePoint deadline, std::stop_source& target) {
        std::unique_lock lock(mutex);
        pending.emplace(deadline, Alarm{&target, std::this_thread::get_id()});
        changed.notify_all();
        if (std::exchange(awake, true)) {
            return true;
        }
        lock.unlock();
        const std::lock_guard starting(startMutex);
        join(); // The thread that went to sleep may not yet have ended.
        if (start()) {
            return true;
        }
        lock.lock();
        awake = false;
        forget(deadline, target);
        return false;
    }

    /// Returns once the target can no longer be cancelled from here.
    void clear(Clock::TimePoint deadline, std::stop_source& target) {
        std::unique_lock lock(mutex);
        forget(deadline, target);
        changed.wait(lock, [&] { return firing != &target; });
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
            firing = next->second.target;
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
    struct Alarm {
        std::stop_source* target;
        /// The thread whose scope it is.
        std::thread::id owner;
    };

    /// A child of `fork` has only the thread that forked, and no deadline thread, though it has a copy of its state,
    /// taken while `mutex` was held. It goes on with a new one that keeps the deadlines of its own thread's scopes.
    /// Those of the other threads are dropped: their scopes never end here, and cancelling them would reach sockets
    /// that the parent shares.
    static void renewInChild() {
        const Alarms& inherited = *instance;
        instance = new Alarms(); // The other is left as it is, with its lock held.
        for (const auto& [deadline, alarm] : inherited.pending) {
            if (alarm.owner == std::this_thread::get_id() && !instance->set(deadline, *alarm.target)) {
                alarm.target->request_stop();
            }
        }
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

    Alarms() = default;
    ~Alarms() override { close(); }

    void forget(Clock::TimePoint deadline, const std::stop_source& target) {
        const auto [first, last] = pending.equal_range(deadline);
        for (auto entry = first; entry != last; ++entry) {
            if (entry->second.target == &target) {
                pending.erase(entry);
                return;
            }
        }
    }

    std::mutex startMutex;
    std::mutex mutex;
    std::condition_variable changed;
    static inline Alarms* instance = nullptr;

    std::multimap<Clock::TimePoint, Alarm> pending;
    /// The target whose callbacks are running, outside the lock.
    std::stop_source* firing = nullptr;
    bool awake = false;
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
        source.request_stop();
    }
}

CancellationScope::~CancellationScope() {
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

PeerDeadline::PeerDeadline(std::optional<Clock::Duration> allowance, std::function<void()> interrupt) {
    if (allowance) {
        scope.emplace(Clock::system().now() + *allowance);
    } else {
        scope.emplace(std::stop_token()); // Cancelled with the scope around it alone.
    }
    cancelled = CancellationScope::current();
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
