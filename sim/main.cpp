#include <vorn/sim/AnalogBoard.h>
#include <vorn/sim/BusServer.h>
#include <vorn/sim/FortelBoard.h>
#include <vorn/sim/MotorBoard.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vorn::sim {
namespace {

constexpr const char* kUsage =
    R"(usage: simbench FOLDER [--interface NAME] ADDRESS:TYPE[:INFO]... -- COMMAND [ARGUMENT...]

Runs the command beside simulated boards, and exits with its status. The boards are on the command's net 0, a socket
in FOLDER, or else on the named SocketCAN interface. Types 0 to 8 answer the downloader, and each that was loaded leaves
its flash image in FOLDER/board-ADDRESS.bin. The types "motor" and "analog" answer the motor-board driver.
)";

constexpr int kOwnFailure = 125;
constexpr int kSignalStatus = 128;

/// Null when the description is not `TYPE[:INFO]`.
FlashBoard* addFlashBoard(Bus& bus, int address, const char* description) {
    int type = 0;
    int used = 0;
    if (std::sscanf(description, "%3d%n", &type, &used) != 1) {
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

/// Null when the description is not one.
Board* addBoard(Bus& bus, const char* description) {
    int address = 0;
    int used = 0;
    if (std::sscanf(description, "%2d:%n", &address, &used) != 1 || used == 0 || address < 0 || address > 15) {
        return nullptr;
    }
    const std::string_view type = description + used;
    if (type == "motor") {
        return &bus.add<MotorBoard>(address);
    }
    if (type == "analog") {
        return &bus.add<AnalogBoard>(address);
    }
    return addFlashBoard(bus, address, description + used);
}

/// The command, once it runs.
std::atomic<pid_t> commandId = 0;

/// Passes a terminate or an interrupt on to the command, so that the bench ends with it and takes its socket away. An
/// interrupt typed at the terminal has reached the command already, and is not sent twice.
extern "C" void passOn(int number, siginfo_t* info, void* /*context*/) {
    if (const pid_t command = commandId; command > 0 && info->si_code != SI_KERNEL) {
        kill(command, number);
    }
}

/// Holds the ending signals back until the command runs, and then passes them on to it.
class EndingSignals {
public:
    EndingSignals() {
        sigemptyset(&endings);
        sigaddset(&endings, SIGINT);
        sigaddset(&endings, SIGTERM);
        sigprocmask(SIG_BLOCK, &endings, nullptr);
        struct sigaction handler {};
        handler.sa_sigaction = passOn;
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&handler.sa_mask);
        sigaction(SIGINT, &handler, nullptr);
        sigaction(SIGTERM, &handler, nullptr);
    }
    ~EndingSignals() { release(); }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    void release() const { sigprocmask(SIG_UNBLOCK, &endings, nullptr); }

private:
    sigset_t endings{};
};

int runCommand(char** command, const EndingSignals& signals) {
    // The command starts with no signal held back.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes{};
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int error = posix_spawnp(&child, command[0], nullptr, &attributes, command, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "simbench: %s: %s\n", command[0], std::strerror(error));
        return kOwnFailure;
    }
    commandId = child;
    signals.release();
    // The command is collected only once no signal can be passed on to it, whose id may then be another's.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return kOwnFailure;
        }
    }
    commandId = 0;
    int status = 0;
    waitpid(child, &status, 0);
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
    std::vector<const Board*> boards;
    for (; word != separator; ++word) {
        if (boards.emplace_back(addBoard(bus, *word)) == nullptr) {
            std::fputs(kUsage, stderr);
            return kOwnFailure;
        }
    }

    interface != nullptr ? unsetenv("VORN_CAN_DIR") : setenv("VORN_CAN_DIR", folder.c_str(), 1);
    const EndingSignals signals;
    BusServer server(bus);
    if (!(interface != nullptr ? server.attach(interface) : server.listen(folder))) {
        std::fprintf(stderr, "simbench: %s: %s\n", interface != nullptr ? interface : folder.c_str(),
                     std::strerror(errno));
        return kOwnFailure;
    }
    const int status = runCommand(separator + 1, signals);

    const auto held = bus.lock();
    for (const Board* any : boards) {
        if (const auto* board = dynamic_cast<const FlashBoard*>(any); board != nullptr && !board->flash.empty()) {
            std::ofstream(folder / ("board-" + std::to_string(board->address) + ".bin")) << board->image();
        }
    }
    return status;
}

} // namespace
} // namespace vorn::sim

int main(int argc, char** argv) { return vorn::sim::run(argv + 1, argv + argc); }
