#include "CommandLine.h"

#include "downloader/Connect.h"
#include "downloader/DownloadRun.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vorn::wendle {
namespace {

/// A way for the program to end.
struct Exit {
    int status;
    const char* message;
};

constexpr Exit kHelp{0, "WENDLE APPLICATION V2.6\n"
                        "Syntax:\n"
                        "1) to execute the GUI version of the wendle:\n"
                        "./wendle20 \n"
                        "2) to execute the command line version of the wendle:\n"
                        "./wendle20 --canDeviceType t --canDeviceNum x --boardId y --firmware myFirmware.out.S\n"
                        "parameter t is the name of the CAN bus driver. It can be ecan or pcan\n"
                        "parameter x is the number of the CAN bus (0-3)\n"
                        "parameter y is the CAN address of the board (0-15)\n"};
constexpr Exit kBadSyntax{-1, "Error parsing the command line. The correct format is:\n"
                              "wendle20 --canDeviceType t --canDeviceNum x --boardId y --firmware myFirmware.out.S\n"};
constexpr Exit kBadDeviceType{-2, "ERROR: invalid --canDeviceType parameter \nmust be 'ecan' or 'pcan'\n"};
constexpr Exit kBadBusNumber{-3, "ERROR: invalid --canDeviceNum parameter \nmust be between 0 and 3\n"};
constexpr Exit kBadBoardAddress{-4, "ERROR: invalid --boardId parameter \nmust be between 0 and 15\n"};
constexpr Exit kBadFirmware{-5, "ERROR: invalid --firmware parameter \nfile not found\n"};
constexpr Exit kNoBoards{-10, "ERROR: no boards found \ncheck canbus cable, power supply connection etc.\n"};
constexpr Exit kNoSuchBoard{-11, "ERROR: the specified board is not available \n"};
constexpr Exit kSuccess{0, "Program terminated successfully!\n"};

constexpr int kMaxBusNumber = 3;
constexpr int kMaxBoardAddress = 15;

/// The number, when the whole text is a decimal one from 0 to `max`.
std::optional<int> numberUpTo(int max, const std::string& text) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < 0 || number > max) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

bool hasTheOptionsInOrder(const std::vector<std::string>& arguments) {
    return arguments.size() == 8 && arguments[0] == "--canDeviceType" && arguments[2] == "--canDeviceNum" &&
           arguments[4] == "--boardId" && arguments[6] == "--firmware";
}

Exit downloadTo(int address, Downloader& downloader, const std::string& path) {
    if (downloader.boards().empty()) {
        return kNoBoards;
    }
    bool found = false;
    for (BoardInfo& board : downloader.boards()) {
        board.selected = board.address == address;
        found = found || board.selected;
    }
    if (!found) {
        return kNoSuchBoard;
    }
    const DownloadResult result = downloadFirmware(downloader, path).result;
    return result == DOWNLOAD_OK ? kSuccess : Exit{result, "Program terminated, DOWNLOAD FAILED!\n"};
}

Exit execute(Downloader& downloader, const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        return kHelp;
    }
    if (!hasTheOptionsInOrder(arguments)) {
        return kBadSyntax;
    }
    const std::string& deviceType = arguments[1];
    const std::optional<int> busNumber = numberUpTo(kMaxBusNumber, arguments[3]);
    const std::optional<int> address = numberUpTo(kMaxBoardAddress, arguments[5]);
    const std::string& path = arguments[7];
    if (deviceType != "ecan" && deviceType != "pcan") {
        return kBadDeviceType;
    }
    if (!busNumber) {
        return kBadBusNumber;
    }
    if (!address) {
        return kBadBoardAddress;
    }
    if (!openForReading(path).is_open()) {
        return kBadFirmware;
    }
    std::printf("Selecting canDeviceType %s canDeviceNum %d, boardId %d, firmware %s\n", deviceType.c_str(), *busNumber,
                *address, path.c_str());
    connect(downloader, deviceType, *busNumber);
    return downloadTo(*address, downloader, path);
}

} // namespace

int runCommandLine(Downloader& downloader, const std::vector<std::string>& arguments) {
    std::puts("Initializing prompt version of wendle...");
    const Exit exit = execute(downloader, arguments);
    std::fputs(exit.message, stdout);
    return exit.status;
}

} // namespace vorn::wendle
