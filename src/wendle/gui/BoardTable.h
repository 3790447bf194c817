#pragma once

#include "downloader/BoardInfo.h"

#include <optional>
#include <string>
#include <vector>

/// The rules of the board table, apart from its widgets. Plain functions.
namespace vorn::wendle {

/// One row of the table, as it is shown.
struct BoardRow {
    bool selected;
    unsigned int address;
    std::string type;
    std::string release;
    std::string version;
    std::string build;
    std::string serial;
    std::string status;
    std::string additionalInfo;
    bool eeprom;
};

BoardRow rowOf(const BoardInfo& board);

/// Boards of different types cannot be loaded together: a board may change its selection only while none is selected,
/// or when it is of the type of the last selected one.
bool maySelect(const std::vector<BoardInfo>& boards, std::size_t row);

/// The one selected board, when it is a running Fortel.
std::optional<std::size_t> boardToCalibrate(const std::vector<BoardInfo>& boards);

/// The address that an edited "ID" cell asks for: a decimal number from 1 to 15 other than the present one.
std::optional<int> requestedAddress(const std::string& text, int present);

/// The additional information that an edited cell asks for; nothing when it is what the row shows.
std::optional<std::string> requestedInfo(const std::string& text, const BoardRow& row);

} // namespace vorn::wendle
