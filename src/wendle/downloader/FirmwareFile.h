#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

/// Reading and checking firmware files. Plain functions, which any thread may call.
namespace vorn::wendle {

enum class FirmwareFormat { SRecord, IntelHex };

constexpr std::size_t kMaxFirmwareLine = 255;
/// The most that an Intel HEX record may carry, in bytes.
constexpr std::size_t kMaxHexData = 50;

/// What one line of a file asks of the boards.
struct FirmwareLine {
    enum Kind { NOTHING, DATA, END };

    Kind kind = NOTHING;
    /// Where the data go, with all 32 bits resolved; of the end record, where the program starts.
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data = {};
};

/// Why a file is refused.
struct FirmwareFault {
    /// Counted from 1.
    int line;
    /// As it is printed.
    std::string message;
};

struct Firmware {
    /// One per line, counting the empty one after a final line break. None when there is a fault.
    std::vector<FirmwareLine> lines;
    std::optional<FirmwareFault> fault;
};

/// Reads to the end or to the first fault. CR LF, trailing blanks, empty lines and a final Ctrl-Z are accepted. Data
/// that overlap those of an earlier line where the board writes them are a fault, and so is a file without data.
Firmware parseFirmware(std::istream& input, FirmwareFormat format);

/// The stream is not open when the file cannot be read, or is a folder.
std::ifstream openForReading(const std::string& path);

} // namespace vorn::wendle
