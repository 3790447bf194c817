#pragma once

#include <vorn/sim/Frame.h>

#include <chrono>
#include <functional>

namespace vorn::sim {

/// Something on the simulated bus. The bus calls it under its lock, which whoever else touches it must hold too.
class Board {
public:
    virtual ~Board() = default;

    /// Hears a frame from a computer, whoever it is meant for, and appends its answers.
    virtual void receive(const Frame& frame, Frames& replies) = 0;

    /// How long after this, and after each call, `broadcast` is called; zero for never.
    virtual std::chrono::microseconds period() const { return {}; }
    virtual void broadcast(Frames& /*frames*/) {}

    /// A silent board hears and says nothing, as if it were unplugged.
    bool silent = false;
    /// The board falls silent just before the first frame that this holds for. It is then forgotten.
    std::function<bool(const Frame&)> fallsSilentAt;
    /// How late what the board sends, answers and periodic frames alike, reaches the bus.
    std::chrono::microseconds replyDelay{};
    /// What the board sends reaches the bus a second time, this long after the first, as when a frame's last bit was
    /// disturbed or a gateway repeats it. Zero for once.
    std::chrono::microseconds repeatDelay{};
    /// Which of the frames that the board sends `repeatDelay` is for; all of them when empty.
    std::function<bool(const Frame&)> repeats;
};

} // namespace vorn::sim
