#include "BoardInfo.h"

#include <span>

namespace vorn::wendle {
namespace {

constexpr const char* kTypeTexts[] = {"Kelv OLD (DSP)",   "Zelt (PIC)",      "Kelv Bimo (DSP)",
                                      "Kelv Quaro (DSP)", "Kelv Sylk (DSP)", "Pellis (DSPIC)",
                                      "Fortel (DSPIC)",   "Orla (DSPIC)",    "Drivo (DSPIC)"};
constexpr const char* kStatusTexts[] = {"RUNNING", "WAITING", "WAITING_ACK", "DOWNLOADING", "OK", "ERR"};

const char* textOf(int code, std::span<const char* const> texts) {
    return code >= 0 && code < std::ssize(texts) ? texts[code] : "UNKNOWN";
}

} // namespace

const char* boardTypeText(int type) { return textOf(type, kTypeTexts); }
const char* boardStatusText(int status) { return textOf(status, kStatusTexts); }

std::optional<FirmwareFormat> firmwareFormatOf(int type) {
    if (!isKnownType(type)) {
        return std::nullopt;
    }
    return type == BOARD_ZELT || isDsPic(type) ? FirmwareFormat::IntelHex : FirmwareFormat::SRecord;
}

} // namespace vorn::wendle
