#include "CalibrationFile.h"

#include "FileText.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace vorn::wendle {
namespace {

using os::impl::concat;

constexpr int kMaxWord = 0xFFFF;
constexpr int kMaxGain = 0xFF;
constexpr std::size_t kMaxHexDigits = 4;
constexpr std::size_t kCalibrationLines = 1 + 6 + kMatrixSize + 1 + 6 + 6;
constexpr std::size_t kMatrixLines = kMatrixSize + 1 + 6;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<int> parseNumber(std::string_view text, int base, int max) {
    text = trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
        return std::nullopt;
    }
    return value;
}

/// Takes the file's lines one after the other, and remembers the first that is not what it must be.
class LineReader {
public:
    LineReader(std::string_view text, std::string_view kind) : lines(splitLines(text)), kind(kind) {}

    /// Says so unless the file has exactly that many lines, not counting empty ones at its end.
    bool hasLines(std::size_t count) {
        while (lines.size() > count && trimmed(lines.back()).empty()) {
            lines.pop_back();
        }
        if (lines.size() != count) {
            error = concat("ERR: The ", kind, " has ", lines.size(), " lines instead of ", count);
        }
        return error.empty();
    }

    std::string_view text() { return lines[next++]; }

    void decimal(int& value, int max) {
        number(
            value, [max](std::string_view line) { return parseNumber(line, 10, max); },
            concat("a decimal number from 0 to ", max));
    }
    void hexadecimal(int& value) { number(value, parseMatrixElement, "a hexadecimal number from 0 to ffff"); }
    template <std::size_t n>
    void decimals(std::array<int, n>& values, int max) {
        for (int& value : values) {
            decimal(value, max);
        }
    }

    const std::string& fault() const { return error; }

private:
    template <typename Parser>
    void number(int& value, Parser parse, const std::string& wanted) {
        const std::size_t at = next;
        const std::string_view line = text();
        if (!error.empty()) {
            return;
        }
        const std::optional<int> parsed = parse(line);
        if (!parsed) {
            error = concat("ERR: Line ", at + 1, " of the ", kind, " is \"", displayable(line), "\", not ", wanted);
            return;
        }
        value = *parsed;
    }

    std::vector<std::string_view> lines;
    std::string_view kind;
    std::size_t next = 0;
    std::string error;
};

void readMatrix(LineReader& reader, MatrixFile& matrix) {
    for (int& element : matrix.matrix) {
        reader.hexadecimal(element);
    }
    reader.decimal(matrix.gain, kMaxGain);
}

template <typename Content>
Parsed<Content> outcome(const LineReader& reader, Content content) {
    if (!reader.fault().empty()) {
        return {std::nullopt, reader.fault()};
    }
    return {std::move(content), {}};
}

} // namespace

Parsed<CalibrationFile> parseCalibrationFile(std::string_view text) {
    LineReader reader(text, "calibration file");
    if (!reader.hasLines(kCalibrationLines)) {
        return {std::nullopt, reader.fault()};
    }
    CalibrationFile file;
    file.serial = reader.text().substr(0, kSerialLength);
    reader.decimals(file.offsets, kMaxFortelOffset);
    readMatrix(reader, file.matrix);
    reader.decimals(file.biases, kMaxWord);
    reader.decimals(file.matrix.fullScales, kMaxWord);
    return outcome(reader, std::move(file));
}

Parsed<MatrixFile> parseMatrixFile(std::string_view text) {
    LineReader reader(text, "matrix file");
    if (!reader.hasLines(kMatrixLines)) {
        return {std::nullopt, reader.fault()};
    }
    MatrixFile file;
    readMatrix(reader, file);
    reader.decimals(file.fullScales, kMaxWord);
    return outcome(reader, file);
}

std::string formatCalibrationFile(const CalibrationFile& file) {
    // A board's serial may hold any byte; a line break in it would shift every line after it.
    std::string text = file.serial.substr(0, kSerialLength);
    std::ranges::replace_if(
        text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text += '\n';
    const auto lines = [&text](const auto& values, auto format) {
        for (const int value : values) {
            text += format(value) + '\n';
        }
    };
    const auto decimal = [](int value) { return std::to_string(value); };
    lines(file.offsets, decimal);
    lines(file.matrix.matrix, matrixElementText);
    text += decimal(file.matrix.gain) + '\n';
    lines(file.biases, decimal);
    lines(file.matrix.fullScales, decimal);
    return text;
}

std::optional<int> parseMatrixElement(std::string_view text) {
    if (trimmed(text).size() > kMaxHexDigits) {
        return std::nullopt;
    }
    return parseNumber(text, 16, kMaxWord);
}

std::string matrixElementText(int value) { return os::impl::formatted("%x", value); }

} // namespace vorn::wendle
