#include "downloader/FirmwareFile.h"
#include "support/Fuzz.h"

#include <algorithm>
#include <sstream>

using namespace vorn::wendle;

/// A file is either refused at one of its lines, or gives lines that fit their frames and finish with an end record.
void fuzzOne(std::string_view input) {
    const auto lineCount = std::ranges::count(input, '\n') + 1;
    for (const FirmwareFormat format : {FirmwareFormat::SRecord, FirmwareFormat::IntelHex}) {
        std::istringstream stream{std::string(input)};
        const Firmware firmware = parseFirmware(stream, format);
        if (firmware.fault) {
            require(firmware.lines.empty() && firmware.fault->line >= 1 && firmware.fault->line <= lineCount);
            continue;
        }
        require(std::ssize(firmware.lines) == lineCount);
        FirmwareLine::Kind last = FirmwareLine::NOTHING;
        for (const FirmwareLine& line : firmware.lines) {
            require(line.data.size() <= (format == FirmwareFormat::IntelHex ? kMaxHexData : kMaxFirmwareLine / 2));
            last = line.kind != FirmwareLine::NOTHING ? line.kind : last;
        }
        require(last == FirmwareLine::END);
    }
}
