#include <vorn/sim/Bus.h>

#include <algorithm>
#include <utility>

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;

/// How far the periods may fall behind. A bus carries what it has time for: what was missed while the simulation
/// was held up is lost, rather than sent in a burst that would only put the simulation further behind.
constexpr auto kMaxLag = 10ms;

} // namespace

Frames Bus::deliver(const Frame& frame) {
    const auto held = lock();
    log.push_back(frame);
    Frames replies;
    for (const Seat& seat : seats) {
        Board& board = *seat.board;
        if (board.fallsSilentAt && board.fallsSilentAt(frame)) {
            board.silent = true;
            board.fallsSilentAt = nullptr;
        }
        if (!board.silent) {
            board.receive(frame, replies);
        }
    }
    return replies;
}

Frames Bus::broadcastsUntil(TimePoint now) {
    const auto held = lock();
    Frames frames;
    for (Seat& seat : seats) {
        const auto period = seat.board->period();
        if (period.count() <= 0 || seat.board->silent) {
            seat.nextBroadcast = {};
            continue;
        }
        if (seat.nextBroadcast == TimePoint()) {
            seat.nextBroadcast = now + period;
        }
        seat.nextBroadcast = std::max(seat.nextBroadcast, now - kMaxLag);
        for (; seat.nextBroadcast <= now; seat.nextBroadcast += period) {
            seat.board->broadcast(frames);
        }
    }
    return frames;
}

Frames Bus::heard() const {
    const auto held = lock();
    return log;
}

Frames Bus::takeHeard() {
    const auto held = lock();
    return std::exchange(log, {});
}

} // namespace vorn::sim
