#pragma once

#include "CalibrationFile.h"

#include <string>
#include <vector>

/// What the calibration window shows of a Fortel's channels, apart from its widgets. Plain functions.
namespace vorn::wendle {

/// 16-bit readings, whose midpoint is 0x8000.
constexpr int kReadingMidpoint = 0x8000;
constexpr int kMaxReading = 0xFFFF;

/// The extremes of the raw readings since they were last reset.
struct Extremes {
    ChannelValues maxima{};
    ChannelValues minima{kMaxReading, kMaxReading, kMaxReading, kMaxReading, kMaxReading, kMaxReading};

    /// Calibrated readings reset the extremes; raw ones widen them.
    void take(const ChannelValues& readings, bool calibrated);
};

/// One channel's labels.
struct ChannelTexts {
    std::string reading;
    std::string maximum;
    std::string minimum;
    std::string spread;
    /// Forces on channels 0 to 2, torques on 3 to 5.
    std::string force;
};

struct ChannelDisplay {
    std::vector<ChannelTexts> channels;
    /// The lines to print: one for each full scale of 0, which makes every force unknown.
    std::vector<std::string> complaints;
};

ChannelDisplay channelDisplay(const ChannelValues& readings, const Extremes& extremes, const ChannelValues& fullScales,
                              bool calibrated);

/// An element that could not be read back counts as a mismatch.
struct MatrixElement {
    int row;
    int column;
};
std::vector<MatrixElement> mismatches(const MatrixValues& sent,
                                      const std::array<std::optional<int>, kMatrixSize>& read);

} // namespace vorn::wendle
