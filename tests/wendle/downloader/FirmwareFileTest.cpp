/*
 * Runs parseFirmware over Motorola S-record and Intel HEX texts and checks that it gives one entry
 * per line, or else a single fault with its line number. Both tests are tables: the text of a row
 * goes through describe, which writes the parser's result as one short string, and that string is
 * compared with the expected one. A row aimed at a later check needs a checksum that adds up,
 * because a bad checksum is reported ahead of, for instance, a wrong start character.
 */
#include "downloader/FirmwareFile.h"

#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <sstream>

namespace vorn::wendle {
namespace {

using enum FirmwareFormat;
using os::impl::formatted;

/// Such as "- 1234:ABCD end@0", or "2: message".
std::string describe(FirmwareFormat format, const std::string& text) {
    std::istringstream input(text);
    const Firmware firmware = parseFirmware(input, format);
    if (firmware.fault) {
        return formatted("%d: %s", firmware.fault->line, firmware.fault->message.c_str());
    }
    std::string words;
    for (const FirmwareLine& line : firmware.lines) {
        // Data bytes are printed for an entry of whatever kind, so a NOTHING or END entry that
        // carried data would not match its bare "-" or "end@". %X drops leading zeros: the end
        // address 01020304 shows as end@1020304.
        words += line.kind == FirmwareLine::NOTHING
                     ? " -"
                     : formatted(line.kind == line.END ? " end@%X" : " %X:", line.address);
        for (const int byte : line.data) {
            words += formatted("%02X", byte);
        }
    }
    // Cuts the blank in front of the first word. With no entries words would be empty and
    // substr(1) would throw, so a result without a fault must have at least one.
    return words.substr(1);
}

// Two hexadecimal digits make a byte, hence twice as many characters as bytes.
std::string zeros(std::size_t bytes) { return std::string(2 * bytes, '0'); }

// Count 02, address 1234, type 00, two data bytes and the checksum: 02+12+34+00+AB+CD is 1C0, and
// 40 brings the low byte to 00.
const std::string kHexData = ":02123400ABCD40\n";
const std::string kHexEnd = ":00000001FF";
// The count 07 covers four address bytes, two data bytes and the checksum. 07+00+20+12+34+AB+CD is
// 1E5, and the checksum is the complement of the low byte E5, 1A.
const std::string kSrecData = "S30700201234ABCD1A\n";
// Like kHexEnd it has no line break, so a row can end right after it or add its own.
const std::string kSrecEnd = "S70501020304F0";

struct Case {
    FirmwareFormat format;
    std::string text;
    std::string expected;
};

TEST(FirmwareFile, GivesOneEntryPerLine) {
    // The count 7D is 125 bytes: 4 of address, 120 of data and the checksum. That line has 254
    // characters, 255 with its CR. The count 32 is 50 data bytes, and the 300 blanks after the end
    // record are accepted although they take the line past 255. A line break after the end record
    // opens one more, empty line, hence the last "-".
    const Case cases[] = {
        {SRecord, "S0030000FC\n" + kSrecData + kSrecEnd + "\n", "- 201234:ABCD end@1020304 -"},
        {SRecord, "S30700201234abcd1a \t\r\n\r\n" + kSrecEnd + "\r\n\x1A", "201234:ABCD - end@1020304 -"},
        {SRecord, "S37D" + zeros(124) + "82\r\n" + kSrecEnd, "0:" + zeros(120) + " end@1020304"},
        {IntelHex, kHexData + ":02000004FFFEFD\n" + kHexData + kHexEnd, "1234:ABCD - FFFE1234:ABCD end@0"},
        {IntelHex, ":020000020000FC\n:0400000500000000F7\n:00000004FC\n:0000000000\n:01000000AB54\n" + kHexEnd,
         "- - - 0: 0:AB end@0"},
        // Records that meet, in any order, and one that ends at the last address there is.
        {IntelHex,
         kHexData + ":021232000102B7\n:021236000304AF\n:00123400BA\n:02000004FFFFFC\n:02FFFE00ABCD89\n" + kHexEnd,
         "1234:ABCD 1232:0102 1236:0304 1234: - FFFFFFFE:ABCD end@0"},
        // The address frame flags 0x0020 in the upper half, so the board keeps these two apart.
        {SRecord, kSrecData + "S30700001234ABCD3A\n" + kSrecEnd, "201234:ABCD 1234:ABCD end@1020304"},
        {IntelHex, ":32" + zeros(53) + "CE\n" + kHexEnd + std::string(300, ' ') + "\x1A", "0:" + zeros(50) + " end@0"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(describe(each.format, each.text), each.expected) << each.text;
    }
}

TEST(FirmwareFile, NamesTheFirstFaultAndItsLine) {
    const std::string badCount = "ERR: The byte count does not match the record";
    const std::string noEnd = "ERR: The file ends without an end record";
    const std::string notHex = "ERR: The line holds a character that is not a hexadecimal digit";
    const Case cases[] = {
        {SRecord, "", "1: " + noEnd},
        {SRecord, kSrecData + "S30700001234ABCD3A\n\n\n", "2: " + noEnd},
        {SRecord, kSrecData + "S30700201234ABCD1B\n" + kSrecEnd, "2: ERR: Failed Checksum"},
        {SRecord, kHexData, "1: ERR: Failed Checksum"},
        {IntelHex, kSrecData, "1: ERR: Failed Checksum"},
        // Their checksums add up, with digits read as loosely as the checksum reads them.
        {SRecord, "X+00FF", "1: start tag character not found"},
        {IntelHex,
         "S?1\x01"
         "FF",
         "1: start tag character not found"},
        {SRecord, "S1051234ABCD3C", "1: ERR: wrong format tag character 1 (hex:31)"},
        {SRecord, kSrecData + "S5030001FB\n" + kSrecEnd, "2: ERR: wrong format tag character 5 (hex:35)"},
        {SRecord, "S30:00201234ABCD1A", "1: " + notHex},
        {SRecord, "S30800201234ABCD19", "1: " + badCount},
        {SRecord, "S3030000FC", "1: " + badCount},
        {SRecord, "S7030000FC", "1: " + badCount},
        {SRecord, "S", "1: " + badCount},
        {SRecord, "S37E" + zeros(125) + "81", "1: ERR: The line is longer than 255 characters"},
        {IntelHex, kHexData + ":02123400ABCD41\n" + kHexEnd, "2: ERR: Failed Checksum"},
        {IntelHex, kHexData + " " + kHexEnd, "2: ERR: The line starts with a blank"},
        {IntelHex, ":00000006FA", "1: ERR: The record type 0x06 is not one of Intel HEX's, 0x00 to 0x05"},
        {IntelHex, kHexData + ":000000FF01", "2: ERR: The record type 0xFF is not one of Intel HEX's, 0x00 to 0x05"},
        // The earlier line named is the one whose data come first on the board.
        {IntelHex, kHexData + ":02200000ABCD66\n:06123000000000000000B8\n" + kHexEnd,
         "3: ERR: The data at 0x00001234 overlap those of line 1"},
        {IntelHex, ":0000000000\n" + kHexEnd, "2: ERR: The file holds no data"},
        {IntelHex, kHexData + ":0212340", "2: " + badCount},
        {IntelHex, kHexEnd + "0", "1: " + badCount},
        {IntelHex, ":", "1: " + badCount},
        {IntelHex, ":0100000401FA", "1: " + badCount},
        {IntelHex, kHexEnd + std::string(1, '\0'), "1: " + notHex},
        {IntelHex, ":33" + zeros(54) + "CD", "1: ERR: The record has more than 50 data bytes"},
        {IntelHex, ":020000021000EC", "1: ERR: Segment addresses (record type 2) are not supported"},
        {IntelHex, kHexEnd + "\n" + kHexData, "2: " + noEnd},
        {IntelHex, kHexData + "\x1A\n" + kHexEnd, "3: ERR: The file goes on after its Ctrl-Z"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(describe(each.format, each.text), each.expected) << each.text;
    }
}

} // namespace
} // namespace vorn::wendle
