#pragma once

#include "CalibrationFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// What the calibration window shows of a Fortel's channels, apart from its widgets. Plain functions.
namespace vorn::wendle {

/// 16-bit readings, whose midpoint is 0x8000.
constexpr int kReadingMidpoint = 0x8000;
constexpr int kMaxReading = 0xFFFF;

/// How a value that has not been read from the board is shown.
constexpr const char* kNotRead = "---";
/// The serial and the gain have texts of their own for that.
constexpr const char* kUnreadSerial = "UNDEF";
constexpr const char* kUnreadGain = "null";

/// Values as they came from the board, or from the user; nothing where none has come yet.
using MaybeChannels = std::array<std::optional<int>, 6>;
using MaybeMatrix = std::array<std::optional<int>, kMatrixSize>;

/// The value in decimal, or `kNotRead`.
std::string valueText(const std::optional<int>& value);

/// The extremes of the raw readings since they were last reset.
struct Extremes {
    ChannelValues maxima{};
    ChannelValues minima{kMaxReading, kMaxReading, kMaxReading, kMaxReading, kMaxReading, kMaxReading};
    /// Whether a channel has had a reading since the reset.
    std::array<bool, 6> taken{};

    /// Calibrated readings reset the extremes; raw ones widen them. `arrived` holds only the readings that came.
    void take(const MaybeChannels& arrived, bool calibrated);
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

/// A full scale that has not been read counts as 0, which the board cannot have sent.
ChannelDisplay channelDisplay(const MaybeChannels& readings, const Extremes& extremes, const MaybeChannels& fullScales,
                              bool calibrated);

/// What the window knows of the board, as a calibration file saves it.
struct BoardValues {
    std::optional<std::string> serial;
    MaybeChannels offsets;
    MaybeMatrix matrix;
    std::optional<int> gain;
    MaybeChannels calibrationBiases;
    MaybeChannels fullScales;
};

/// The file to save, or the requests whose values have not come (the commands, in file order).
struct FileToSave {
    std::optional<CalibrationFile> file;
    std::vector<std::uint8_t> missing;
};

/// A kind of value that the board `lacks` is saved as if it had never been read: the serial as "UNDEF", numbers as 0.
/// Any other value that has not come keeps the file from being saved.
FileToSave fileToSave(const BoardValues& values, const std::function<bool(std::uint8_t command)>& lacks);

/// An element that could not be read back counts as a mismatch.
struct MatrixElement {
    int row;
    int column;
};
std::vector<MatrixElement> mismatches(const MatrixValues& sent,
                                      const std::array<std::optional<int>, kMatrixSize>& read);

} // namespace vorn::wendle
