#pragma once

#include "motion/AxisState.h"
#include "motion/BoardLayout.h"
#include "motion/BoardTextBuffer.h"

#include <vorn/os/Clock.h>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace vorn::dev::motion {

/// Keeps what the motor boards broadcast, prints their faults and texts, and reports on how well they are heard.
/// For one thread at a time.
class BroadcastDecoder {
public:
    /// `label` begins each line that is printed.
    BroadcastDecoder(BoardLayout layout, std::string label, os::Clock::TimePoint now);

    /// Frames that are no broadcasts, or are too short for their fields, are passed over.
    void decode(std::span<const Frame> frames, os::Clock::TimePoint now);

    const AxisState& stateOf(int axis) const { return states[axis]; }

    /// Prints the boards' error counts, and the axes that have been quiet in the `interval` that ends now.
    void report(os::Clock::TimePoint now, os::Clock::Duration interval);

    static constexpr std::chrono::seconds kReportInterval{6};

private:
    /// How an axis has been heard from.
    struct AxisBroadcastRecord {
        os::Clock::TimePoint statusTime;
        // Since the last report.
        os::Clock::TimePoint positionTime;
        os::Clock::Duration maxInterval{};
        int count = 0;
        // Running sums, kept with the first axis of a board.
        unsigned canTxErrors = 0;
        unsigned canRxErrors = 0;
    };

    static constexpr int kTextsPerBoard = 4;

    void decodePositions(const Frame& frame, int firstAxis, os::Clock::TimePoint now);
    void decodeFaults(const Frame& frame, int firstAxis, os::Clock::TimePoint now);
    void decodeText(const Frame& frame);
    void warnOfStranger(const Frame& frame) const;

    void reportBoardErrors() const;
    void reportSilentAxes(os::Clock::TimePoint now) const;
    void reportEncoders(os::Clock::TimePoint now, os::Clock::Duration interval);

    BoardLayout layout;
    std::string label;
    std::vector<AxisState> states;
    std::vector<AxisBroadcastRecord> records;
    std::array<std::array<BoardTextBuffer, kTextsPerBoard>, kMaxAddress + 1> texts;
};

} // namespace vorn::dev::motion
