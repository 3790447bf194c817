#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// The files in which a Fortel's calibration travels. Plain functions.
///
/// A calibration file holds one value a line: the serial, the six offsets, the 36 matrix elements row by row in
/// lower-case hexadecimal, the gain, the six calibration biases and the six full scales, all else in decimal.
/// A matrix file holds only the elements, the gain and the full scales.
namespace vorn::wendle {

constexpr int kMatrixSize = 36;
constexpr int kMatrixColumns = 6;

using ChannelValues = std::array<int, 6>;
using MatrixValues = std::array<int, kMatrixSize>;

struct MatrixFile {
    MatrixValues matrix{};
    int gain = 0;
    ChannelValues fullScales{};
};

struct CalibrationFile {
    std::string serial;
    ChannelValues offsets{};
    MatrixFile matrix;
    ChannelValues biases{};
};

/// What a file holds, or the "ERR: " line that says why it cannot be used.
template <typename Content>
struct Parsed {
    std::optional<Content> content;
    std::string error;
};

/// The whole file is checked: its number of lines, and every number and its range. CR LF is accepted.
Parsed<CalibrationFile> parseCalibrationFile(std::string_view text);
Parsed<MatrixFile> parseMatrixFile(std::string_view text);

std::string formatCalibrationFile(const CalibrationFile& file);

/// A matrix element as it is written: one to four hexadecimal digits.
std::optional<int> parseMatrixElement(std::string_view text);
std::string matrixElementText(int value);

} // namespace vorn::wendle
