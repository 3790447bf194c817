#include <vorn/sim/Bus.h>

#include <algorithm>
#include <utility>

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;

/// How far the periods may fall behind. A bus carries what it has time for: what was missed while the simulation
/// was held up is lost, rather than sent in a burst that would only put the simulation further behind.
constexpr auto kMaxLag = 10ms;

std::chrono::steady_clock::duration periodOf(const Bus::Sender& sender) {
    if (sender.perSecond <= 0 || sender.frames.empty()) {
        return {};
    }
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1 / sender.perSecond));
}

} // namespace

Bus::Sender& Bus::addSender(Frames frames, double perSecond) {
    const auto held = lock();
    return senders.emplace_back(SenderSeat{{std::move(frames), perSecond}}).sender;
}

Frames Bus::deliver(const Frame& frame, TimePoint now) {
    const auto held = lock();
    Frames frames = framesUntil(now);
    log.push_back(frame);
    offer(frame, now, frames);
    // What the frame started, such as a board's writing, is then due in `nextDue`.
    keepPace(now);
    return frames;
}

void Bus::offer(const Frame& frame, TimePoint at, Frames& frames) {
    for (const Seat& seat : seats) {
        Board& board = *seat.board;
        if (board.fallsSilentAt && board.fallsSilentAt(frame)) {
            board.silent = true;
            board.fallsSilentAt = nullptr;
        }
        if (!board.silent) {
            Frames answers;
            board.receive(frame, answers);
            put(board, answers, at, frames);
        }
    }
}

void Bus::put(const Board& board, const Frames& sent, TimePoint at, Frames& frames) {
    for (const Frame& frame : sent) {
        if (board.replyDelay.count() > 0) {
            later.emplace(at + board.replyDelay, frame);
        } else {
            frames.push_back(frame);
        }
        if (board.repeatDelay.count() > 0 && (!board.repeats || board.repeats(frame))) {
            later.emplace(at + board.replyDelay + board.repeatDelay, frame);
        }
    }
}

Frames Bus::framesUntil(TimePoint now) {
    const auto held = lock();
    keepPace(now);
    Frames frames;
    // One event at a time, the earliest first, since each may send frames that fall due before the next.
    for (;;) {
        const auto seat = std::ranges::min_element(seats, {}, &Seat::nextBroadcast);
        const auto sender = std::ranges::min_element(senders, {}, &SenderSeat::nextFrame);
        const TimePoint heldAt = later.empty() ? kNever : later.begin()->first;
        const TimePoint seatAt = seat == seats.end() ? kNever : seat->nextBroadcast;
        const TimePoint senderAt = sender == senders.end() ? kNever : sender->nextFrame;
        const TimePoint at = std::min({heldAt, seatAt, senderAt});
        if (at > now || at == kNever) {
            return frames;
        }
        if (at == heldAt) {
            frames.push_back(later.begin()->second);
            later.erase(later.begin());
        } else if (at == seatAt) {
            broadcast(*seat, frames);
        } else {
            send(*sender, frames);
        }
    }
}

void Bus::keepPace(TimePoint now) {
    for (Seat& seat : seats) {
        const auto period = seat.board->period();
        if (period.count() <= 0 || seat.board->silent) {
            seat.nextBroadcast = kNever;
        } else if (seat.nextBroadcast == kNever) {
            seat.nextBroadcast = now + period;
        } else {
            seat.nextBroadcast = std::max(seat.nextBroadcast, now - kMaxLag);
        }
    }
    for (SenderSeat& seat : senders) {
        const auto period = periodOf(seat.sender);
        if (period.count() <= 0) {
            seat.nextFrame = kNever;
        } else if (seat.nextFrame == kNever) {
            seat.nextFrame = now + period;
        } else {
            seat.nextFrame = std::max(seat.nextFrame, now - kMaxLag);
        }
    }
}

void Bus::broadcast(Seat& seat, Frames& frames) {
    const TimePoint at = std::exchange(seat.nextBroadcast, kNever);
    Board& board = *seat.board;
    if (board.silent || board.period().count() <= 0) {
        return;
    }
    Frames sent;
    board.broadcast(sent);
    put(board, sent, at, frames);
    if (const auto period = board.period(); period.count() > 0) {
        seat.nextBroadcast = at + period;
    }
}

void Bus::send(SenderSeat& seat, Frames& frames) {
    const TimePoint at = seat.nextFrame;
    const auto period = periodOf(seat.sender);
    if (period.count() <= 0) {
        seat.nextFrame = kNever;
        return;
    }
    seat.nextFrame += period;
    const Frame frame = seat.sender.frames[seat.sent++ % seat.sender.frames.size()];
    frames.push_back(frame);
    offer(frame, at, frames);
}

Bus::TimePoint Bus::nextDue() const {
    const auto held = lock();
    TimePoint due = later.empty() ? kNever : later.begin()->first;
    for (const Seat& seat : seats) {
        due = std::min(due, seat.nextBroadcast);
    }
    for (const SenderSeat& seat : senders) {
        due = std::min(due, seat.nextFrame);
    }
    return due;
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
