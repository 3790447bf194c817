#pragma once

#include <vorn/sim/Board.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace vorn::sim {

/// A simulated CAN bus with its boards. It has neither a clock nor a thread: a `BusServer` drives it in real time, or a
/// test in virtual time, by telling it the time at each call. Any thread may call it.
class Bus {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Another computer on the bus, which sends its frames in turn, `perSecond` of them a second in all. The boards
    /// hear them as they hear any computer's, and the programs on the bus hear both them and the answers they draw.
    struct Sender {
        Frames frames;
        /// Zero stops it.
        double perSecond = 0;
    };

    /// Makes a board and plugs it in.
    template <typename Kind, typename... Arguments>
    Kind& add(Arguments&&... arguments) {
        auto board = std::make_unique<Kind>(std::forward<Arguments>(arguments)...);
        Kind& added = *board;
        const auto held = lock();
        seats.push_back({std::move(board)});
        return added;
    }

    /// Puts another computer on the bus. It starts with the next call that tells the time.
    Sender& addSender(Frames frames, double perSecond);

    /// Hold this to look at or change a board or a sender while a server runs.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex); }

    /// Passes a computer's frame, sent at `now`, to the boards. Gives what reaches the bus until then, in its order:
    /// what `framesUntil(now)` gives, then the answers that come at once.
    Frames deliver(const Frame& frame, TimePoint now);
    /// What reaches the bus of its own accord until `now`, in its order: the boards' periodic frames, what they send
    /// late or a second time, and the other computers' frames with the answers that those draw. The first call
    /// starts the periods.
    Frames framesUntil(TimePoint now);
    /// When `framesUntil` next has something to do, as far as is known now; `TimePoint::max()` for never.
    TimePoint nextDue() const;

    /// The frames that computers have sent through `deliver`, oldest first; the other computers' are not kept.
    Frames heard() const;
    /// As `heard`, and forgets them.
    Frames takeHeard();

private:
    /// What stands for a period that has not started, or has stopped.
    static constexpr TimePoint kNever = TimePoint::max();

    struct Seat {
        std::unique_ptr<Board> board;
        TimePoint nextBroadcast = kNever;
    };
    struct SenderSeat {
        Sender sender;
        TimePoint nextFrame = kNever;
        std::size_t sent = 0;
    };

    /// Starts and stops the periods, and keeps them up with `now`.
    void keepPace(TimePoint now);
    /// Lets the boards hear a frame sent at `at`, and appends the answers that come at once.
    void offer(const Frame& frame, TimePoint at, Frames& frames);
    /// Sends what a board sent at `at`, or holds it back for later, as the board's delays say.
    void put(const Board& board, const Frames& sent, TimePoint at, Frames& frames);
    void broadcast(Seat& seat, Frames& frames);
    void send(SenderSeat& seat, Frames& frames);

    mutable std::recursive_mutex mutex;
    std::vector<Seat> seats;
    std::list<SenderSeat> senders;
    /// The frames held back, by when they reach the bus; those due at once in the order they were sent.
    std::multimap<TimePoint, Frame> later;
    Frames log;
};

} // namespace vorn::sim
