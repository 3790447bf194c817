#pragma once

#include "Downloader.h"

#include <functional>

namespace vorn::wendle {

/// These are also the command line's exit statuses.
enum DownloadResult : int {
    DOWNLOAD_OK = 0,
    DOWNLOAD_NOT_CONNECTED = -20,
    /// No board is both selected and running.
    DOWNLOAD_NO_BOARD = -21,
    DOWNLOAD_NO_FILE = -22,
    DOWNLOAD_CANNOT_OPEN = -23,
    DOWNLOAD_CANNOT_START = -24,
    /// The file was refused and nothing sent; or a line failed, and the boards stay in their bootloaders.
    DOWNLOAD_FAILED = -25,
    /// The selected boards are of an unknown type, or of more than one, or one of them shares its address.
    DOWNLOAD_BAD_SELECTION = -26,
};

struct DownloadOutcome {
    DownloadResult result;
    /// The report of a success; from -23 down, the lines that say what went wrong and where.
    std::string report = {};
    /// The addresses that were sent a start command, in that order; after the file arrived, those of them that did
    /// not acknowledge the stop. Unless the run succeeded, and so stopped them, the boards there may still be in their
    /// bootloaders, where they take whatever is sent to every board.
    std::vector<int> started = {};
};

/// Where a window keeps itself up to date during a run. Each may be empty. They may read the downloader, not change it.
struct DownloadObserver {
    std::function<void()> boardsStarted = {};
    std::function<void()> lineHandled = {};
    /// After the last line, or one that failed.
    std::function<void()> linesEnded = {};
};

/// Loads a file into all the selected boards at once, and prints the progress. The whole file is checked before any
/// board is touched. Boards that were started can be loaded again only after a new discovery.
DownloadOutcome downloadFirmware(Downloader& downloader, const std::optional<std::string>& path,
                                 const DownloadObserver& observer = {});

} // namespace vorn::wendle
