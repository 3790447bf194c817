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

private:
    class Alarms;

    void inherit();

    const CancellationScope* const outer;
    std::stop_source source;
    std::optional<std::stop_callback<std::function<void()>>> inherited;
    std::optional<std::stop_callback<std::function<void()>>> link;
    const std::optional<Clock::TimePoint> deadline;
};

/// A deadline on one piece of work with a peer, such as a handshake or the wait for an answer: a scope, and a callback
/// that interrupts the connection when the scope is cancelled. The work ends with `disarm`, and only then is its
/// outcome decided, so that a deadline that passes just as the work succeeds cannot leave a success reported on an
/// interrupted connection, nor a failure reported for an answer that came.
class PeerDeadline {
public:
    /// The deadline comes after `allowance`. Without one, only the scope around it counts.
    PeerDeadline(std::optional<Clock::Duration> allowance, std::function<void()> interrupt);
    ~PeerDeadline() { disarm(); }
    PeerDeadline(const PeerDeadline&) = delete;
    PeerDeadline& operator=(const PeerDeadline&) = delete;

    /// Ends the deadline. Gives whether it had passed, or the scope around it had been cancelled, before: then
    /// `interrupt` may have run, and what was connected under it may be interrupted. Afterwards nothing of it runs.
    bool disarm();

private:
    std::optional<CancellationScope> scope;
    std::stop_token cancelled;
    std::optional<std::stop_callback<std::function<void()>>> interruption;
};

} // namespace vorn::os::impl
