#pragma once

#include <vorn/os/Clock.h>

#include <functional>
#include <optional>
#include <stop_token>

namespace vorn::os::impl {

/// Keeps a silent peer from holding a thread for ever. If the scope is cancelled while it lives, every socket that the
/// thread has connected in it is interrupted, however deep in the calls it was opened. Once the scope has ended, those
/// sockets are safe from it. Of nested scopes the innermost counts, and it is cancelled with the scope around it.
///
/// A scope belongs to the thread that made it. A deadline is kept by the one deadline thread of the process, which runs
/// the stop callbacks of a scope whose deadline passes: such a callback must neither block nor take a lock that the
/// scope's owner may hold while the scope lives, as it would stall every other deadline of the process or deadlock
/// with the owner, who waits for a running callback when the scope ends. Interrupting a connection is what it is for.
/// When the system has no thread to give for it, a scope with a deadline is cancelled as it begins, so that its wait
/// gives up at once rather than wait for ever. Scopes end in the reverse order of their making, as they do on the
/// stack; the process stops otherwise.
///
/// A child of `fork` starts with no deadlines: a scope that it inherits is never cancelled at its deadline there, as it
/// might interrupt a socket that the child shares with its parent. The fork waits while the deadline thread runs a
/// callback, so that the child cannot inherit one half run; the thread that forks must therefore hold no lock that a
/// callback may take (those of a connection's interruption, such as `Protocol::interruptMutex`), and a callback must
/// not fork.
class CancellationScope {
public:
    /// Cancelled when a stop is requested.
    explicit CancellationScope(const std::stop_token& trigger);
    /// Cancelled at the deadline.
    explicit CancellationScope(Clock::TimePoint deadline);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

    /// The cancellation of the calling thread's scope. Outside any scope it never comes.
    static std::stop_token current();
    /// Whether the calling thread's scope, or one around it, was cancelled as it began because no thread could be
    /// started to keep its deadline. The log has said so, and a peer is not to be blamed for it.
    static bool deadlineUnkept();

    /// Asked before each start of the deadline thread, whether a thread may be had. Tests play with it a system that
    /// has none to spare; otherwise the system alone decides.
    static void setThreadsAvailable(std::function<bool()> available);

private:
    class Alarms;

    void inherit();

    const CancellationScope* const outer;
    std::stop_source source;
    std::optional<std::stop_callback<std::function<void()>>> inherited;
    std::optional<std::stop_callback<std::function<void()>>> link;
    const std::optional<Clock::TimePoint> deadline;
    bool unkept = false;
};

/// A deadline on one piece of work with a peer, such as a handshake or the wait for an answer: a scope, and a callback
/// that interrupts the connection when the scope is cancelled. The work ends with `disarm`, and only then is its
/// outcome decided, so that a deadline that passes just as the work succeeds cannot leave a success reported on an
/// interrupted connection, nor a failure reported for an answer that came.
class PeerDeadline {
public:
    /// The deadline comes after `allowance`. Without one, only the scope around it counts.
    PeerDeadline(std::optional<Clock::Duration> allowance, std::function<void()> interrupt);
    PeerDeadline(Clock::TimePoint deadline, std::function<void()> interrupt);
    ~PeerDeadline() { disarm(); }
    PeerDeadline(const PeerDeadline&) = delete;
    PeerDeadline& operator=(const PeerDeadline&) = delete;

    /// Ends the deadline. Gives whether it had passed, or the scope around it had been cancelled, before: then
    /// `interrupt` may have run, and what was connected under it may be interrupted. Afterwards nothing of it runs.
    /// Every scope made since the deadline must have ended by then (the process stops otherwise), as the deadline's
    /// own scope ends here.
    bool disarm();
    /// Whether the deadline was never kept, as `CancellationScope::deadlineUnkept` has it.
    bool unkept() const { return neverKept; }

private:
    void arm(std::function<void()> interrupt);

    std::optional<CancellationScope> scope;
    std::stop_token cancelled;
    std::optional<std::stop_callback<std::function<void()>>> interruption;
    bool neverKept = false;
};

} // namespace vorn::os::impl
