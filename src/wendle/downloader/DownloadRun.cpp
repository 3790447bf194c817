#include "DownloadRun.h"

#include <vorn/dev/CanIdentifier.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace vorn::wendle {
namespace {

using os::impl::concat;

struct Milestone {
    double fraction;
    const char* text;
};

constexpr Milestone kMilestones[] = {
    {0, "1% done"}, {0.25, "25% done"}, {0.5, "50% done"}, {0.75, "75% done"}, {0.99, "finished!"}};

bool isToBeStarted(const BoardInfo& board) { return board.selected && board.status == STATUS_RUNNING; }

void notify(const std::function<void()>& listener) {
    if (listener) {
        listener();
    }
}

/// Why the selected boards cannot all take the firmware of `first`; nothing when they can.
std::optional<std::string> checkSelection(const std::vector<BoardInfo>& boards, const BoardInfo& first) {
    // Boards at one address all take the frames sent to it, and answer with the same identifier: no count of answers
    // can tell whether each of them took the file, nor can a board be started without the others.
    for (const BoardInfo& board : boards) {
        const auto sharing = std::ranges::count(boards, board.address, &BoardInfo::address);
        if (board.selected && sharing > 1) {
            std::string refusal = concat("ERR: ", sharing, " boards answer at address ", board.address,
                                         ": take all but one off the bus while you change its address");
            // A frame can reach the bus twice. Boards that answer alike may be one, which the next discovery tells.
            const auto isAlike = [&board](const BoardInfo& other) {
                return other.address != board.address ||
                       std::tie(other.type, other.release, other.version, other.build) ==
                           std::tie(board.type, board.release, board.version, board.build);
            };
            if (std::ranges::all_of(boards, isAlike)) {
                refusal +=
                    concat("\nERR: They answered alike, so it may be one board heard ",
                           sharing == 2 ? std::string("twice") : concat(sharing, " times"), ": connect again to tell");
            }
            return refusal;
        }
    }
    for (const BoardInfo& board : boards) {
        if (board.selected && !isKnownType(board.type)) {
            return concat("ERR: Board ", board.address, " is of the unknown type ", board.type);
        }
        if (board.selected && board.type != first.type) {
            return concat("ERR: Boards ", first.address, " and ", board.address, " are of different types");
        }
    }
    return std::nullopt;
}

/// `started` takes a board whose start goes unacknowledged too: it may have heard the command.
bool startBoards(Downloader& downloader, std::vector<int>& started) {
    for (BoardInfo& board : downloader.boards()) {
        if (isToBeStarted(board)) {
            started.push_back(board.address);
            if (downloader.startBoard(board.address, board.eeprom, board.type) != 0) {
                return false;
            }
            board.status = STATUS_WAITING;
        }
    }
    return true;
}

bool sendLines(Downloader& downloader, int type, const std::string& path, const DownloadObserver& observer) {
    const Milestone* next = std::begin(kMilestones);
    int result = 0;
    while ((result = downloader.downloadLine(dev::kCanBroadcastAddress, type)) == 1) {
        const double fraction = static_cast<double>(downloader.linesDone()) / downloader.linesTotal();
        for (; next != std::end(kMilestones) && fraction > next->fraction; ++next) {
            std::printf("downloading %s, %s\n", path.c_str(), next->text);
        }
        notify(observer.lineHandled);
    }
    notify(observer.linesEnded);
    return result == 0;
}

DownloadOutcome downloadOpenFile(Downloader& downloader, const BoardInfo& first, const std::string& path,
                                 const DownloadObserver& observer, std::vector<int>& started) {
    if (const auto refusal = checkSelection(downloader.boards(), first)) {
        std::puts(refusal->c_str());
        return {DOWNLOAD_BAD_SELECTION, *refusal};
    }
    if (downloader.checkFile(first.type) != 0) {
        return {DOWNLOAD_FAILED, downloader.lastError()};
    }
    if (!startBoards(downloader, started)) {
        return {DOWNLOAD_CANNOT_START, downloader.lastError()};
    }
    notify(observer.boardsStarted);

    const auto start = downloader.clock().now();
    if (!sendLines(downloader, first.type, path, observer)) {
        // No stop command: a board must not leave its bootloader with half an image.
        return {DOWNLOAD_FAILED, downloader.lastError()};
    }
    const std::chrono::duration<double> took = downloader.clock().now() - start;
    // A board that missed the stop still waits in its bootloader, and would run nothing: no success is told of it.
    if (std::vector<int> unstopped = downloader.stopSelected(); !unstopped.empty()) {
        started = std::move(unstopped);
        return {DOWNLOAD_FAILED, downloader.lastError()};
    }
    return {DOWNLOAD_OK, os::impl::formatted("All Board OK\nDownload Time (s): %.2f", took.count())};
}

} // namespace

DownloadOutcome downloadFirmware(Downloader& downloader, const std::optional<std::string>& path,
                                 const DownloadObserver& observer) {
    if (!downloader.isConnected()) {
        return {DOWNLOAD_NOT_CONNECTED};
    }
    const auto first = std::ranges::find_if(downloader.boards(), isToBeStarted);
    if (first == downloader.boards().end()) {
        return {DOWNLOAD_NO_BOARD};
    }
    if (!path) {
        return {DOWNLOAD_NO_FILE};
    }
    if (downloader.openFile(*path) != 0) {
        return {DOWNLOAD_CANNOT_OPEN, downloader.lastError()};
    }
    std::vector<int> started;
    DownloadOutcome outcome = downloadOpenFile(downloader, *first, *path, observer, started);
    outcome.started = std::move(started);
    downloader.closeFile();
    return outcome;
}

} // namespace vorn::wendle
