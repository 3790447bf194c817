#include <vorn/sim/AnalogBoard.h>
#include <vorn/sim/BusServer.h>
#include <vorn/sim/FortelBoard.h>
#include <vorn/sim/MotorBoard.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

/// Holds back the terminate and the interrupt, so that the bench ends only once its command has, and takes its socket
/// away. Made before any thread starts, so that none of them takes the signals instead.
class EndingSignals {
public:
    EndingSignals() {
        sigemptyset(&endings);
        sigaddset(&endings, SIGINT);
        sigaddset(&endings, SIGTERM);
        sigprocmask(SIG_BLOCK, &endings, nullptr);
        descriptor = signalfd(-1, &endings, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~EndingSignals() {
        while (next() != 0) {
        }
        close(descriptor);
        sigprocmask(SIG_UNBLOCK, &endings, nullptr);
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    /// Readable when a signal has come.
    int get() const { return descriptor; }
    /// The signal that has come, -1 for one that the terminal sent, which has reached the command too, or 0 for none.
    int next() const {
        signalfd_siginfo info{};
        if (read(descriptor, &info, sizeof info) != sizeof info) {
            return 0;
        }
        return info.ssi_code == SI_KERNEL ? -1 : static_cast<int>(info.ssi_signo);
    }

private:
    sigset_t endings{};
    int descriptor = -1;
};

/// Runs the command to its end, and passes the ending signals on to it.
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
    // Readable once the command has ended. Until it is collected, its id is no other process's.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    std::array<pollfd, 2> watched{{{ended, POLLIN, 0}, {signals.get(), POLLIN, 0}}};
    while (ended >= 0) {
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            break;
        }
        for (int number = 0; (number = signals.next()) != 0;) {
            if (number > 0) {
                kill(child, number);
            }
        }
    }
    if (ended >= 0) {
        close(ended);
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
