#pragma once

#include <vorn/os/Clock.h>
#include <vorn/os/impl/PeerLimits.h>

#include <algorithm>
#include <chrono>

namespace vorn::os::impl {

/// How long a batch of connections may take over one step of their removal. They share one allowance, so that many
/// silent peers cost little more than one; when it is spent, each still gets the moment that a healthy peer needs.
class Patience {
public:
    /// For a message that is under way to come to its end.
    static Patience forMessages() { return Patience(peer::kMessageEnd); }
    /// For a peer to answer. It may first have to wait for a message of its own.
    static Patience forAnswers() { return Patience(peer::kRemoval); }

    /// The deadline of the next connection.
    Clock::TimePoint next() const { return std::max(end, Clock::system().now() + kMoment); }

private:
    static constexpr std::chrono::milliseconds kMoment{50};

    explicit Patience(Clock::Duration allowance) : end(Clock::system().now() + allowance) {}

    Clock::TimePoint end;
};

} // namespace vorn::os::impl
