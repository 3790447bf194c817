#include <vorn/sim/BusServer.h>
#include <vorn/sim/FortelBoard.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vorn::sim {
namespace {

constexpr const char* kUsage =
    R"(usage: simbench FOLDER [--interface NAME] ADDRESS:TYPE[:INFO]... -- COMMAND [ARGUMENT...]

Runs the command beside simulated boards, and exits with its status. The boards, of types 0 to 8, are on the command's
net 0, a socket in FOLDER, or else on the named SocketCAN interface. Each board that was loaded leaves its flash image
in FOLDER/board-ADDRESS.bin.
)";

constexpr int kOwnFailure = 125;
constexpr int kSignalStatus = 128;

/// Null when the description is not one.
FlashBoard* addBoard(Bus& bus, const char* description) {
    int address = 0;
    int type = 0;
    int used = 0;
    if (std::sscanf(description, "%2d:%3d%n", &address, &type, &used) != 2 || address < 0 || address > 15) {
        return nullptr;
    }
    const std::string_view rest = description + used;
    if (!rest.empty() && rest.front() != ':') {
        return nullptr;
    }
    FlashBoard& board = type == FortelBoard::kType ? bus.add<FortelBoard>(address) : bus.add<FlashBoard>(address, type);
    board.additionalInfo = rest.substr(rest.empty() ? 0 : 1);
    return &board;
}

int runCommand(char** command) {
    pid_t child = 0;
    if (const int error = posix_spawnp(&child, command[0], nullptr, nullptr, command, environ); error != 0) {
        std::fprintf(stderr, "simbench: %s: %s\n", command[0], std::strerror(error));
        return kOwnFailure;
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) {
        return kOwnFailure;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatus + WTERMSIG(status);
}

int run(char** word, char** end) {
    char** const separator = std::find(word, end, std::string_view("--"));
    if (separator == word || end - separator < 2) {
        std::fputs(kUsage, stderr);
        return kOwnFailure;
    }
    const std::filesystem::path folder = std::filesystem::current_path() / *word++;
    const char* interface = nullptr;
    if (separator - word >= 2 && *word == std::string_view("--interface")) {
        interface = word[1];
        word += 2;
    }
    Bus bus;
    std::vector<const FlashBoard*> boards;
    for (; word != separator; ++word) {
        if (boards.emplace_back(addBoard(bus, *word)) == nullptr) {
            std::fputs(kUsage, stderr);
            return kOwnFailure;
        }
    }

    interface != nullptr ? unsetenv("VORN_CAN_DIR") : setenv("VORN_CAN_DIR", folder.c_str(), 1);
    BusServer server(bus);
    if (!(interface != nullptr ? server.attach(interface) : server.listen(folder))) {
        std::fprintf(stderr, "simbench: %s: %s\n", interface != nullptr ? interface : folder.c_str(),
                     std::strerror(errno));
        return kOwnFailure;
    }
    const int status = runCommand(separator + 1);

    const auto held = bus.lock();
    for (const FlashBoard* board : boards) {
        if (!board->flash.empty()) {
            std::ofstream(folder / ("board-" + std::to_string(board->address) + ".bin")) << board->image();
        }
    }
    return status;
}

} // namespace
} // namespace vorn::sim

int main(int argc, char** argv) { return vorn::sim::run(argv + 1, argv + argc); }
