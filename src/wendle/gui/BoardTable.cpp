#include "BoardTable.h"

#include "FileText.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::wendle {
namespace {

using os::impl::formatted;

constexpr int kMinEditableAddress = 1;
constexpr int kMaxEditableAddress = 15;

} // namespace

BoardRow rowOf(const BoardInfo& board) {
    return {board.selected,
            static_cast<unsigned int>(board.address),
            boardTypeText(board.type),
            formatted("%d", board.release),
            formatted("%X", board.version),
            formatted("%d", board.build),
            displayable(board.serial),
            boardStatusText(board.status),
            displayable(std::string_view(board.additionalInfo).substr(0, kAdditionalInfoLength)),
            board.eeprom};
}

bool maySelect(const std::vector<BoardInfo>& boards, std::size_t row) {
    const auto last = std::ranges::find_if(boards.rbegin(), boards.rend(), &BoardInfo::selected);
    return last == boards.rend() || (row < boards.size() && boards[row].type == last->type);
}

std::optional<std::size_t> boardToCalibrate(const std::vector<BoardInfo>& boards) {
    if (std::ranges::count_if(boards, &BoardInfo::selected) != 1) {
        return std::nullopt;
    }
    const auto board = std::ranges::find_if(boards, &BoardInfo::selected);
    if (board->type != BOARD_FORTEL || board->status != STATUS_RUNNING) {
        return std::nullopt;
    }
    return board - boards.begin();
}

std::optional<int> requestedAddress(const std::string& text, int present) {
    char* end = nullptr;
    const long address = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || address < kMinEditableAddress || address > kMaxEditableAddress ||
        address == present) {
        return std::nullopt;
    }
    return static_cast<int>(address);
}

std::optional<std::string> requestedInfo(const std::string& text, const BoardRow& row) {
    if (text == row.additionalInfo) {
        return std::nullopt;
    }
    std::string info = text.substr(0, kAdditionalInfoLength);
    info.resize(kAdditionalInfoLength, '\0');
    return info;
}

} // namespace vorn::wendle
