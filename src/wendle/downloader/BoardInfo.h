#pragma once

#include "FirmwareFile.h"

#include <optional>
#include <string>

namespace vorn::wendle {

/// A board may report any other code.
enum BoardType : int {
    BOARD_KELV_OLD = 0,
    BOARD_ZELT = 1,
    BOARD_KELV_BIMO = 2,
    BOARD_KELV_QUARO = 3,
    BOARD_KELV_SYLK = 4,
    BOARD_PELLIS = 5,
    BOARD_FORTEL = 6,
    BOARD_ORLA = 7,
    BOARD_DRIVO = 8,
    BOARD_UNSPECIFIED = 255,
};

enum BoardStatus : int {
    STATUS_RUNNING = 0,
    /// Started, and waiting for data.
    STATUS_WAITING = 1,
    STATUS_WAITING_ACK = 2,
    /// The last block was acknowledged.
    STATUS_DOWNLOADING = 3,
    STATUS_OK = 4,
    STATUS_ERR = 5,
};

/// A board that answered the discovery. A plain value. Its texts are the board's bytes, in no particular encoding.
struct BoardInfo {
    int address = 0;
    int type = BOARD_UNSPECIFIED;
    int release = 0;
    int version = 0;
    int build = 0;
    /// Only a Fortel has one.
    std::string serial;
    int status = STATUS_RUNNING;
    bool selected = false;
    /// The option that the start command carries to a dsPIC board.
    bool eeprom = false;
    std::string additionalInfo;
};

/// As the board table shows them; "UNKNOWN" for any other code.
const char* boardTypeText(int type);
const char* boardStatusText(int status);

/// The kind of file that a type's bootloader takes; nothing for an unknown type.
std::optional<FirmwareFormat> firmwareFormatOf(int type);

constexpr bool isKnownType(int type) { return type >= BOARD_KELV_OLD && type <= BOARD_DRIVO; }
constexpr bool isDsPic(int type) { return type >= BOARD_PELLIS && type <= BOARD_DRIVO; }

} // namespace vorn::wendle
