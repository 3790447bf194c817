#include "BoardTable.h"

#include "FileText.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::wendle {
namespace {

using os::impl::concat;
using os::impl::formatted;

constexpr int kMinEditableAddress = 1;
constexpr int kMaxEditableAddress = 15;
/// The status of a board that was found, but that a run started and did not stop.
constexpr const char* kUnstoppedText = "NOT STOPPED";

/// Such as "3, 5 and 6".
std::string listOf(const std::vector<int>& numbers) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
    }
    return list;
}

} // namespace

BoardRow rowOf(const BoardInfo& board, bool unstopped) {
    return {board.selected,
            static_cast<unsigned int>(board.address),
            boardTypeText(board.type),
            formatted("%d", board.release),
            formatted("%X", board.version),
            formatted("%d", board.build),
            displayable(board.serial),
            unstopped && board.status == STATUS_RUNNING ? kUnstoppedText : boardStatusText(board.status),
            displayable(std::string_view(board.additionalInfo).substr(0, kAdditionalInfoLength)),
            board.eeprom};
}

void UnstoppedBoards::noteRun(const std::vector<BoardInfo>& boards, const DownloadOutcome& outcome) {
    if (outcome.result != DOWNLOAD_OK) {
        addresses.insert(outcome.started.begin(), outcome.started.end());
        return;
    }
    for (const BoardInfo& board : boards) {
        if (board.selected) {
            addresses.erase(board.address);
        }
    }
}

std::optional<std::string> UnstoppedBoards::refusal(const std::vector<BoardInfo>& boards) const {
    if (std::ranges::none_of(boards, &BoardInfo::selected)) {
        return std::nullopt;
    }
    std::vector<int> left;
    for (const int address : addresses) {
        const auto isSelectedThere = [address](const BoardInfo& board) {
            return board.selected && board.address == address;
        };
        if (std::ranges::none_of(boards, isSelectedThere)) {
            left.push_back(address);
        }
    }
    if (left.empty()) {
        return std::nullopt;
    }
    const bool one = left.size() == 1;
    // The remedy has a line of its own, so that the dialog of as many boards as there are addresses fits the screen.
    return concat("ERR: Board", one ? " " : "s ", listOf(left), " may still be in ",
                  one ? "its bootloader" : "their bootloaders", ", which a run started and did not stop\nERR: Select ",
                  one ? "it" : "them", " too, or switch ", one ? "it" : "them", " off and on and press Disconnect");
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
