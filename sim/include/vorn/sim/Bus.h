#pragma once

#include <vorn/sim/Board.h>

#include <memory>
#include <mutex>

namespace vorn::sim {

/// A simulated CAN bus with its boards. It has neither a clock nor a thread: a `BusServer` drives it in real time, or a
/// test in virtual time. Any thread may call it.
class Bus {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Makes a board and plugs it in.
    template <typename Kind, typename... Arguments>
    Kind& add(Arguments&&... arguments) {
        auto board = std::make_unique<Kind>(std::forward<Arguments>(arguments)...);
        Kind& added = *board;
        const auto held = lock();
        seats.push_back({std::move(board), {}});
        return added;
    }

    /// Hold this to look at or change a board while a server runs.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex); }

    /// Passes a computer's frame to the boards, and gives their answers.
    Frames deliver(const Frame& frame);
    /// The periodic frames that have become due. The first call starts the periods.
    Frames broadcastsUntil(TimePoint now);

    /// The frames that computers have sent, oldest first.
    Frames heard() const;
    /// As `heard`, and forgets them.
    Frames takeHeard();

private:
    struct Seat {
        std::unique_ptr<Board> board;
        /// Zero until the periods have started.
        TimePoint nextBroadcast;
    };

    mutable std::recursive_mutex mutex;
    std::vector<Seat> seats;
    Frames log;
};

} // namespace vorn::sim
