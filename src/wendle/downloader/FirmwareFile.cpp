#include "FirmwareFile.h"

#include "Protocol.h"

#include <vorn/os/impl/Text.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <numeric>
#include <span>

namespace vorn::wendle {
namespace {

using os::impl::concat;
using Bytes = std::vector<std::uint8_t>;
/// The message that refuses a line; nothing when the line is good.
using Refusal = std::optional<std::string>;

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBlanksAndCtrlZ = " \t\r\x1A";
/// One past the highest address that a board has.
constexpr std::uint64_t kAddressesEnd = std::uint64_t{1} << 32;

constexpr const char* kBadByteCount = "ERR: The byte count does not match the record";

/// How the records of a format are framed.
struct Framing {
    char startTag;
    /// Where the hexadecimal digits begin.
    std::size_t firstDigit;
    /// How many bytes of a record its byte count leaves out.
    std::size_t uncounted;
    /// What all the bytes of a record add up to, in 8 bits.
    std::uint8_t sum;
};

constexpr Framing kSRecordFraming{'S', 2, 1, 0xFF};
constexpr Framing kIntelHexFraming{':', 1, 5, 0x00};

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), 0U,
                           [](std::uint32_t sum, auto byte) { return sum << 8 | byte; });
}

/// A hexadecimal digit as the checksum has always read them: any character from '*' to '?' counts as its low four
/// bits, so that "0" to "9" are themselves.
std::optional<unsigned> looseDigit(char character) {
    if (character >= '*' && character <= '?') {
        return character & 0x0F;
    }
    const char lower = static_cast<char>(character | 0x20);
    return lower >= 'a' && lower <= 'f' ? std::optional<unsigned>(lower - 'a' + 10) : std::nullopt;
}

/// Adds up the two-character fields from `first` on, each read until a character that is no digit.
std::uint8_t looseSum(std::string_view line, std::size_t first) {
    unsigned sum = 0;
    for (std::size_t at = first; at < line.size(); at += 2) {
        unsigned field = 0;
        for (const char character : line.substr(at, 2)) {
            const std::optional<unsigned> digit = looseDigit(character);
            if (!digit) {
                break;
            }
            field = 16 * field + *digit;
        }
        sum += field;
    }
    return static_cast<std::uint8_t>(sum);
}

/// Gives the bytes of a record from its byte count on, without the checksum.
Refusal unframe(std::string_view line, const Framing& framing, Bytes& bytes) {
    if (line.size() > kMaxFirmwareLine) {
        return concat("ERR: The line is longer than ", kMaxFirmwareLine, " characters");
    }
    if (kBlanks.find(line.front()) != std::string_view::npos) {
        return "ERR: The line starts with a blank";
    }
    // The checksum is judged before the start tag, so that a file in the other format is refused for its checksum.
    if (line.front() != framing.startTag) {
        return looseSum(line, framing.firstDigit) == framing.sum ? "start tag character not found"
                                                                 : "ERR: Failed Checksum";
    }
    const std::string_view digits = line.substr(std::min(framing.firstDigit, line.size()));
    if (digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) {
        return "ERR: The line holds a character that is not a hexadecimal digit";
    }
    bytes.resize(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, bytes[i], 16);
    }
    if (bytes.empty() || digits.size() != 2 * (bytes[0] + framing.uncounted)) {
        return kBadByteCount;
    }
    if (static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0U)) != framing.sum) {
        return "ERR: Failed Checksum";
    }
    bytes.pop_back();
    return std::nullopt;
}

Refusal parseSRecord(std::string_view line, FirmwareLine& parsed) {
    Bytes bytes;
    if (Refusal refusal = unframe(line, kSRecordFraming, bytes)) {
        return refusal;
    }
    const char type = line[1];
    if (type == '0') {
        return std::nullopt;
    }
    if (type != '3' && type != '7') {
        return os::impl::formatted("ERR: wrong format tag character %c (hex:%X)", type,
                                   static_cast<unsigned char>(type));
    }
    // The byte count, four bytes of address, the data.
    if (bytes.size() < 5) {
        return kBadByteCount;
    }
    parsed.address = bigEndian({&bytes[1], 4});
    parsed.kind = type == '3' ? FirmwareLine::DATA : FirmwareLine::END;
    if (parsed.kind == FirmwareLine::DATA) {
        parsed.data.assign(bytes.begin() + 5, bytes.end());
    }
    return std::nullopt;
}

Refusal parseHexRecord(std::string_view line, std::uint32_t& extendedAddress, FirmwareLine& parsed) {
    enum RecordType {
        HEX_DATA = 0,
        HEX_END = 1,
        HEX_SEGMENT = 2,
        HEX_SEGMENT_START = 3,
        HEX_EXTENDED_ADDRESS = 4,
        HEX_LINEAR_START = 5,
    };

    Bytes bytes;
    if (Refusal refusal = unframe(line, kIntelHexFraming, bytes)) {
        return refusal;
    }
    // The byte count, two bytes of address, the type, the data.
    const auto data = std::span(bytes).subspan(4);
    if (data.size() > kMaxHexData) {
        return concat("ERR: The record has more than ", kMaxHexData, " data bytes");
    }
    switch (bytes[3]) {
    case HEX_DATA:
        parsed = {FirmwareLine::DATA, extendedAddress << 16 | bigEndian({&bytes[1], 2}), {data.begin(), data.end()}};
        break;
    case HEX_END: parsed.kind = FirmwareLine::END; break;
    case HEX_SEGMENT:
        if (std::accumulate(data.begin(), data.end(), 0) != 0) {
            return "ERR: Segment addresses (record type 2) are not supported";
        }
        break;
    case HEX_EXTENDED_ADDRESS:
        if (data.size() == 1) {
            return kBadByteCount;
        }
        extendedAddress = data.empty() ? extendedAddress : bigEndian(data.first(2));
        break;
    // The bootloaders start a program where they always do: the end record tells them nothing of it.
    case HEX_SEGMENT_START:
    case HEX_LINEAR_START: break;
    default:
        return os::impl::formatted("ERR: The record type 0x%02X is not one of Intel HEX's, 0x00 to 0x05", bytes[3]);
    }
    return std::nullopt;
}

/// Where the data of the lines so far go on the board. Flash that is written twice without an erase holds neither
/// value, so no byte may be written twice; and an S-record board puts some records elsewhere than the file says.
class Footprint {
public:
    explicit Footprint(FirmwareFormat format) : format(format) {}

    /// Takes the data of the line unless they overlap those of an earlier one, or run past the last address.
    Refusal add(const FirmwareLine& line, int number);
    bool isEmpty() const { return spans.empty(); }

private:
    struct Span {
        std::uint64_t end;
        /// Where the file puts the first byte.
        std::uint32_t fileAddress;
        int line;
    };

    static Refusal overlap(const FirmwareLine& line, std::uint64_t start,
                           const std::pair<const std::uint64_t, Span>& earlier);

    FirmwareFormat format;
    /// By where they start on the board. They never overlap.
    std::map<std::uint64_t, Span> spans;
};

Refusal Footprint::add(const FirmwareLine& line, int number) {
    if (line.kind != FirmwareLine::DATA || line.data.empty()) {
        return std::nullopt;
    }
    if (line.address + line.data.size() > kAddressesEnd) {
        return "ERR: The data run past address 0xFFFFFFFF";
    }
    const std::uint64_t start = format == FirmwareFormat::SRecord ? srecBoardAddress(line.address) : line.address;
    const std::uint64_t end = start + line.data.size();
    // Of the spans that this one overlaps, the first is the last that starts below it or else the first that starts
    // in it.
    const auto next = spans.lower_bound(start);
    if (next != spans.begin() && std::prev(next)->second.end > start) {
        return overlap(line, start, *std::prev(next));
    }
    if (next != spans.end() && next->first < end) {
        return overlap(line, start, *next);
    }
    spans.emplace_hint(next, start, Span{end, line.address, number});
    return std::nullopt;
}

Refusal Footprint::overlap(const FirmwareLine& line, std::uint64_t start,
                           const std::pair<const std::uint64_t, Span>& earlier) {
    // Both as the file gives them, at the first byte that the board would write twice.
    const std::uint64_t shared = std::max(start, earlier.first);
    const auto at = static_cast<unsigned>(line.address + (shared - start));
    const auto earlierAt = static_cast<unsigned>(earlier.second.fileAddress + (shared - earlier.first));
    if (at == earlierAt) {
        return os::impl::formatted("ERR: The data at 0x%08X overlap those of line %d", at, earlier.second.line);
    }
    return os::impl::formatted("ERR: The data at 0x%08X overlap those of line %d at 0x%08X where the board writes "
                               "them\nERR: The board is told only the lower 16 bits of an S3 address, and whether the "
                               "upper 16 are 0x%04X",
                               at, earlier.second.line, earlierAt, kSrecFlaggedPage);
}

/// Reads a line without its trailing blanks, and no further than shows that it is too long. Sets `sawCtrlZ` when there
/// is one among the blanks.
std::string readLine(std::istream& input, bool& sawCtrlZ) {
    std::string line;
    for (char next = 0; line.size() <= kMaxFirmwareLine && input.get(next) && next != '\n';) {
        sawCtrlZ = sawCtrlZ || next == kCtrlZ;
        if (line.size() < kMaxFirmwareLine || kBlanksAndCtrlZ.find(next) == std::string_view::npos) {
            line += next;
        }
    }
    line.erase(line.find_last_not_of(kBlanksAndCtrlZ) + 1);
    return line;
}

Firmware refused(int line, std::string message) { return {{}, FirmwareFault{line, std::move(message)}}; }

} // namespace

Firmware parseFirmware(std::istream& input, FirmwareFormat format) {
    Firmware firmware;
    Footprint footprint(format);
    std::uint32_t extendedAddress = 0;
    bool sawCtrlZ = false;
    bool ended = false;
    int lastRecord = 1;
    for (int number = 1; input.good(); ++number) {
        const bool isPastCtrlZ = sawCtrlZ;
        const std::string line = readLine(input, sawCtrlZ);
        FirmwareLine& parsed = firmware.lines.emplace_back();
        if (input.bad()) {
            return refused(number, "ERR: Error reading the file");
        }
        if (line.empty()) {
            continue;
        }
        if (isPastCtrlZ) {
            return refused(number, "ERR: The file goes on after its Ctrl-Z");
        }
        if (Refusal refusal = format == FirmwareFormat::SRecord ? parseSRecord(line, parsed)
                                                                : parseHexRecord(line, extendedAddress, parsed)) {
            return refused(number, *refusal);
        }
        if (Refusal refusal = footprint.add(parsed, number)) {
            return refused(number, *refusal);
        }
        // Data after an end record need another.
        ended = parsed.kind == FirmwareLine::END || (ended && parsed.kind == FirmwareLine::NOTHING);
        lastRecord = number;
    }
    if (!ended) {
        return refused(lastRecord, "ERR: The file ends without an end record");
    }
    if (footprint.isEmpty()) {
        return refused(lastRecord, "ERR: The file holds no data");
    }
    return firmware;
}

std::ifstream openForReading(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored) ? std::ifstream() : std::ifstream(path, std::ios::binary);
}

} // namespace vorn::wendle
