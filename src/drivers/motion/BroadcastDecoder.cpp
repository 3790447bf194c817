/*
 * Sorts the boards' periodic frames by type, stores their values by axis and prints faults and
 * texts at once. Decoding also leaves times, gaps and counts in one record for each axis, and the
 * periodic report reads these to tell which boards are noisy or quiet. Part of each record starts
 * afresh with every report, while the error sums keep growing. Both sides change the records
 * without a lock, so they must not run at the same time.
 */
#include "motion/BroadcastDecoder.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace vorn::dev::motion {
namespace {

using TimePoint = os::Clock::TimePoint;
using Seconds = std::chrono::duration<double>;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The first stranger is printed, then the 5001st, so that a misconfigured bus does not flood the
// output.
constexpr unsigned kStrangersPerWarning = 5000;

struct Flag {
    std::uint8_t bit;
    const char* text;
};

constexpr Flag kAxisFaults[] = {{0x08, "OVERCURRENT"},    {0x01, "FAULT UNDERVOLTAGE"}, {0x04, "FAULT EXT"},
                                {0x02, "FAULT OVERLOAD"}, {0x10, "HALL SENSOR ERROR"},  {0x20, "ABS ENCODER ERROR"}};
constexpr Flag kCanFaults[] = {{0x01, "CAN TX OVERFLOW "}, {0x02, "CAN BUS_OFF "},    {0x04, "CAN TX ERROR "},
                               {0x08, "CAN RX ERROR "},    {0x10, "CAN RX WARNING "}, {0x20, "CAN RX OVERRUN "}};
constexpr Flag kBoardFaults[] = {{0x01, "MAIN LOOP TIME EXCEDEED "},
                                 {0x02, "OVER TEMPERATURE CH 1 "},
                                 {0x04, "OVER TEMPERATURE CH 2 "},
                                 {0x08, "ERROR TEMPERATURE CH 1"},
                                 {0x10, "ERROR TEMPERATURE CH 2"}};

} // namespace

// The sizes come from the member, since the parameter of the same name has been moved from by
// then; this relies on the layout being declared before the two vectors. The times begin at now,
// so that an axis never heard from is measured from construction.
BroadcastDecoder::BroadcastDecoder(BoardLayout layout, std::string label, TimePoint now)
    : layout(std::move(layout)),
      label(std::move(label)),
      states(this->layout.joints),
      records(this->layout.joints, {.statusTime = now, .positionTime = now}) {}

void BroadcastDecoder::decode(std::span<const Frame> frames, TimePoint now) {
    for (const Frame& frame : frames) {
        if (frame.messageClass() != CAN_CLASS_PERIODIC) {
            continue;
        }
        // The axis found may lie beyond the configured joints. The frame is then no stranger, but
        // storeBroadcast stores nothing and gives 0.
        const std::optional<int> firstAxis = layout.firstAxisOf(frame.sender());
        if (!firstAxis) {
            warnOfStranger(frame);
            continue;
        }
        switch (frame.type()) {
        case POSITION_BROADCAST: decodePositions(frame, *firstAxis, now); break;
        case FAULT_BROADCAST: decodeFaults(frame, *firstAxis, now); break;
        case OVERFLOW_BROADCAST:
            std::printf("ERROR: CAN PACKET LOSS, board %d buffer full\r\n", frame.sender() - 1);
            break;
        case TEXT_BROADCAST: decodeText(frame); break;
        // The remaining types need no bookkeeping. storeBroadcast ignores those that it has no
        // layout for.
        default: storeBroadcast(frame, *firstAxis, states); break;
        }
    }
}

void BroadcastDecoder::decodePositions(const Frame& frame, int firstAxis, TimePoint now) {
    const int axes = storeBroadcast(frame, firstAxis, states);
    for (int axis = firstAxis; axis < firstAxis + axes; ++axis) {
        AxisBroadcastRecord& record = records[axis];
        // The gap has to be taken before the time is overwritten. Frames at 0, 10 and 35 ms leave
        // a longest gap of 25 ms.
        record.maxInterval = std::max(record.maxInterval, now - record.positionTime);
        record.positionTime = now;
        ++record.count;
    }
}

void BroadcastDecoder::decodeFaults(const Frame& frame, int firstAxis, TimePoint now) {
    // A full frame is required because bytes 4 to 7 are read below, whereas storeBroadcast would
    // accept a shorter one.
    const int axes = frame.length == Frame::kCapacity ? storeBroadcast(frame, firstAxis, states) : 0;
    if (axes == 0) {
        return;
    }
    const auto print = [&](std::span<const Flag> flags, std::uint8_t byte, const char* ending) {
        // Each set bit prints its own line: an axis byte of 0x09 gives both OVERCURRENT and FAULT
        // UNDERVOLTAGE.
        for (const Flag& flag : flags) {
            if ((byte & flag.bit) != 0) {
                std::printf("%s board %d %s%s\n", label.c_str(), frame.sender(), flag.text, ending);
            }
        }
    };
    AxisBroadcastRecord& record = records[firstAxis];
    record.statusTime = now;
    // The error counts concern the whole board, so they go to its first axis, the only one that
    // reportBoardErrors looks at.
    record.canTxErrors += frame.int8At(6);
    record.canRxErrors += frame.int8At(7);
    print(kAxisFaults, frame.data[0], " AXIS 0");
    print(kCanFaults, frame.data[4], "");
    print(kBoardFaults, frame.data[5], "");
    // With an odd number of joints the last board has a record for its first axis only, and the
    // next index would be past the end.
    if (axes == kAxesPerBoard) {
        records[firstAxis + 1].statusTime = now;
        print(kAxisFaults, frame.data[2], " AXIS 1");
    }
}

void BroadcastDecoder::decodeText(const Frame& frame) {
    // The length is checked first because both header bytes are read here, and because
    // BoardTextBuffer subtracts the header length without a check.
    if (frame.length < BoardTextBuffer::kHeaderLength ||
        (frame.data[0] != BoardTextBuffer::kFragment && frame.data[0] != BoardTextBuffer::kLastFragment)) {
        return;
    }
    // The high half of the byte selects the buffer: 0x21 is fragment 1 of text 2. Texts with
    // different numbers can therefore arrive interleaved.
    const int number = frame.data[1] >> 4;
    if (number >= kTextsPerBoard) {
        std::printf("msg from board %d contains an ERROR! (>MAX_STRINGS)\n", frame.sender());
    } else if (const auto text = texts[frame.sender()][number].add(frame)) {
        std::fprintf(stderr, "msg from board %d: %s \n", frame.sender(), text->c_str());
    }
}

void BroadcastDecoder::warnOfStranger(const Frame& frame) const {
    // The counter is shared by all decoders in the process, which may run on different threads,
    // hence the atomic.
    static std::atomic<unsigned> strangers = 0;
    if (strangers++ % kStrangersPerWarning == 0) {
        std::fprintf(stderr,
                     "%s Warning, got unexpected broadcast msg(s), last one from address %d, (original) id  0x%x, "
                     "len %d\n",
                     label.c_str(), frame.sender(), frame.id, frame.length);
    }
}

void BroadcastDecoder::report(TimePoint now, os::Clock::Duration interval) {
    reportBoardErrors();
    reportSilentAxes(now);
    reportEncoders(now, interval);
}

void BroadcastDecoder::reportBoardErrors() const {
    std::string boards;
    // The step visits the first axis of each board, where the sums are kept. They are not reset,
    // so each report shows totals since construction.
    for (int axis = 0; axis < layout.joints; axis += kAxesPerBoard) {
        const AxisBroadcastRecord& record = records[axis];
        if (record.canTxErrors != 0 || record.canRxErrors != 0) {
            boards +=
                os::impl::formatted("Id:%d T:%u R:%u ", layout.addressOf(axis), record.canTxErrors, record.canRxErrors);
        }
    }
    std::fprintf(stderr, "%s printing boards errors:\n%s\n", label.c_str(), boards.empty() ? "None" : boards.c_str());
}

void BroadcastDecoder::reportSilentAxes(TimePoint now) const {
    for (int axis = 0; axis < layout.joints; ++axis) {
        // Only fault broadcasts renew this time. An axis that sends positions but no status still
        // counts as silent.
        const Seconds silence = now - records[axis].statusTime;
        if (silence > kReportInterval) {
            std::fprintf(stderr, "%s have not heard from board %d (channel %d) since %.2lf seconds\n", label.c_str(),
                         layout.addressOf(axis), axis % kAxesPerBoard, silence.count());
        }
    }
}

void BroadcastDecoder::reportEncoders(TimePoint now, os::Clock::Duration interval) {
    for (int axis = 0; axis < layout.joints; ++axis) {
        AxisBroadcastRecord& record = records[axis];
        // Reading and resetting in one step starts the next reporting period. An axis without a
        // position broadcast in this period has a latency of zero, so it is the count below that
        // reveals it.
        const Milliseconds latency = std::exchange(record.maxInterval, {});
        const int count = std::exchange(record.count, 0);
        // Without this, the first gap of the next period would include time from before this
        // report.
        record.positionTime = now;
        if (latency > 1.5 * interval) {
            std::fprintf(stderr,
                         "%s jnt %d, warning encoder latency above threshold (lat: %.2lf [ms], received %d msgs)\n",
                         label.c_str(), axis, latency.count(), count);
        }
        if (count < 1) {
            std::fprintf(stderr, "%s joint %d, warning not enough encoder messages (received %d msgs)\n", label.c_str(),
                         axis, count);
        }
    }
}

} // namespace vorn::dev::motion
