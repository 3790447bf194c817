#pragma once

#include <vorn/os/Clock.h>

#include <functional>
#include <optional>
#include <stop_token>

namespace vorn::os::impl {

/// Keeps a silent peer from holding a thread for ever. If the scope is cancelled while it lives, every socket that the
/// thread has connected in it is interrupted, however deep in the calls it was opened. Once the scope has ended, those
/// sockets are safe from it. Of nested scopes the innermost counts, and it is cancelled with the scope around it.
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

} // namespace vorn::os::impl
