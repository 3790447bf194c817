/*
 * Turns the command line into simulated boards on one bus, serves that bus while a command runs
 * beside it, and returns the command's exit status. Words are read from left to right, so an
 * option acts on the board last described, through a table that pairs its name with a setter. The
 * setters change boards without the bus's lock, which holds only because the server starts after
 * the last word is read. Once the server runs, the main thread waits for the command and passes
 * signals on, then takes the lock to write out the flash images.
 */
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
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ranges>

namespace vorn::sim {
namespace {

constexpr const char* kUsage =
    R"(usage: simbench FOLDER [--interface NAME] BOARD [BOARD-OPTION...]... [--sender FRAME[,FRAME...]@RATE]...
                -- COMMAND [ARGUMENT...]

Runs the command beside simulated boards, and exits with its status. The boards are on the command's net 0, a socket
in FOLDER, or else on the named SocketCAN interface. A BOARD is ADDRESS:TYPE[:INFO]. Types 0 to 8 answer the
downloader, and each that was loaded leaves its flash image in FOLDER/board-ADDRESS.bin; INFO is its additional info.
The types "motor" and "analog" answer the motor-board driver.

A FRAME is written as 70F#0102, in hexadecimal; a CODE is a command's first byte, as 16; MS is milliseconds, with
fractions if need be, up to a minute.

  --sender FRAME[,FRAME...]@RATE
                        another computer sends these frames in turn, RATE of them a second in all (up to 20000); the
                        boards hear them as any computer's, and the command hears them and the boards' answers

The options after a board are its own:
  --writeTime MS        types 0 to 8: writing a block takes this long; meanwhile the board hears nothing, and it
                        acknowledges the block once it is written
  --replyDelay MS       what the board sends, answers and periodic frames alike, reaches the bus this late
  --repeatDelay MS      what the board sends reaches the bus a second time, this long after the first
  --repeatOnly FRAME    --repeatDelay is only for what has FRAME's identifier and begins with its bytes, as 730#03
                        for board 3's acknowledgements of blocks; more than one may be given
  --silentAt FRAME[*N]  the board falls silent, as if unplugged, just before the Nth frame from a computer (the first
                        without *N) that has FRAME's identifier and begins with FRAME's bytes
  --lacks CODE          type 6: the board neither obeys nor answers this command
  --answersOnly CODE*N  type 6: the board answers this command N times, and then as --lacks
)";

/// The most frames a second that another computer may send: about what a bus at 1 Mbit/s carries.
constexpr double kMaxRate = 20000;
/// The longest time that an option takes.
constexpr double kMaxMilliseconds = 60000;

// Returned when the bench itself fails: bad usage, no bus to serve, or a command that cannot be
// started or waited for.
constexpr int kOwnFailure = 125;
// Added to the number of the signal that killed the command, as shells do: SIGTERM, 15, gives 143.
constexpr int kSignalStatus = 128;

/// Null when the description is not `TYPE[:INFO]`.
FlashBoard* addFlashBoard(Bus& bus, int address, const char* description) {
    int type = 0;
    int used = 0;
    // `%n` stores how many characters were read and is not counted in the result. "6:abc" gives
    // type 6 and used 1, which leaves ":abc". At most three characters are read, so "1234" leaves
    // "4" and is refused below.
    if (std::sscanf(description, "%3d%n", &type, &used) != 1) {
        return nullptr;
    }
    const std::string_view rest = description + used;
    if (!rest.empty() && rest.front() != ':') {
        return nullptr;
    }
    FlashBoard& board = type == FortelBoard::kType ? bus.add<FortelBoard>(address) : bus.add<FlashBoard>(address, type);
    // Drops the colon. `substr(1)` on an empty view would throw, hence the 0 when there is no
    // INFO.
    board.additionalInfo = rest.substr(rest.empty() ? 0 : 1);
    return &board;
}

/// Null when the description is not one.
Board* addBoard(Bus& bus, const char* description) {
    int address = 0;
    int used = 0;
    // A missing colon still makes sscanf return 1, for the number alone; only `used`, left at 0,
    // shows it. "3:6:abc" gives address 3 and used 2, so the type starts at "6:abc". The address
    // has to fit the four bits that `Frame::destination` reads.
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

/// A decimal number from 0 to `most`.
std::optional<double> decimalOf(std::string_view text, double most) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string digits(text);
    char* end = nullptr;
    const double number = std::strtod(digits.c_str(), &end);
    // An empty text would pass the test of `end`, since strtod then stops at the terminator at
    // once. The range is tested in the negative so that NaN, for which each comparison is false,
    // is refused too.
    if (digits.empty() || *end != '\0' || !(number >= 0 && number <= most)) {
        return std::nullopt;
    }
    return number;
}

// Reads milliseconds and rounds to whole microseconds: "2.5" gives 2500, and "0.0004" gives 0.
std::optional<std::chrono::microseconds> timeOf(std::string_view text) {
    const auto milliseconds = decimalOf(text, kMaxMilliseconds);
    return milliseconds ? std::optional(std::chrono::microseconds(std::llround(*milliseconds * 1000))) : std::nullopt;
}

// Takes the whole text or nothing: leftover characters and numbers too large for an int are
// refused. from_chars reads a minus sign, so negative numbers need a test of their own.
std::optional<int> numberOf(std::string_view digits, int base = 10) {
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// Two hexadecimal digits at most, so the value fits the byte it is cast to: "16" gives 0x16, which
// is 22.
std::optional<std::uint8_t> codeOf(std::string_view text) {
    const auto code = text.size() <= 2 ? numberOf(text, 16) : std::nullopt;
    return code ? std::optional(static_cast<std::uint8_t>(*code)) : std::nullopt;
}

/// Splits `HEAD*N` into its head and its count, 1 when there is none.
std::optional<std::pair<std::string_view, int>> countedOf(std::string_view text, bool countNeeded) {
    // "70F#01*3" gives "70F#01" and 3. The head is a view into `text`, so it lasts only as long as
    // the caller's characters.
    const std::size_t star = text.rfind('*');
    if (star == std::string_view::npos) {
        return countNeeded ? std::nullopt : std::optional(std::pair(text, 1));
    }
    const auto count = numberOf(text.substr(star + 1));
    if (!count) {
        return std::nullopt;
    }
    return std::pair(text.substr(0, star), *count);
}

bool setWriteTime(Board& board, std::string_view value) {
    // The cast also accepts a FortelBoard, which derives from FlashBoard, and gives null for motor
    // and analog boards.
    auto* flash = dynamic_cast<FlashBoard*>(&board);
    const auto time = timeOf(value);
    if (flash == nullptr || !time) {
        return false;
    }
    flash->writeTime = *time;
    return true;
}

bool setReplyDelay(Board& board, std::string_view value) {
    const auto time = timeOf(value);
    if (time) {
        board.replyDelay = *time;
    }
    return time.has_value();
}

bool setRepeatDelay(Board& board, std::string_view value) {
    const auto time = timeOf(value);
    if (time) {
        board.repeatDelay = *time;
    }
    return time.has_value();
}

/// Whether the frame has the pattern's identifier and begins with its bytes.
bool beginsAs(const Frame& frame, const Frame& pattern) {
    // The comparison stops at the end of the shorter one, so a frame with fewer bytes than the
    // pattern does not match. A pattern without bytes matches whatever has its identifier.
    return frame.id == pattern.id && std::ranges::mismatch(pattern.data, frame.data).in1 == pattern.data.end();
}

bool setRepeatOnly(Board& board, std::string_view value) {
    const auto pattern = Frame::fromString(value);
    if (!pattern) {
        return false;
    }
    // Each use wraps the predicate set before it, so a frame is repeated when it matches one
    // pattern or another. The first use wraps an empty function, which would throw if called,
    // hence the test of `others`.
    board.repeats = [others = std::move(board.repeats), pattern = *pattern](const Frame& frame) {
        return beginsAs(frame, pattern) || (others && others(frame));
    };
    return true;
}

bool setSilentAt(Board& board, std::string_view value) {
    const auto counted = countedOf(value, false);
    const auto pattern = counted ? Frame::fromString(counted->first) : std::nullopt;
    // A count of 0 is refused, as the countdown below would step past zero on the first match.
    if (!pattern || counted->second < 1) {
        return false;
    }
    // The count lives in the closure, which is why it is mutable. Only matching frames lower it,
    // because `&&` stops at the others: with *3 it goes 2, 1, 0, and the third match silences the
    // board. A second --silentAt for the same board replaces the first.
    board.fallsSilentAt = [pattern = *pattern, left = counted->second](const Frame& frame) mutable {
        return beginsAs(frame, pattern) && --left == 0;
    };
    return true;
}

bool setLacks(Board& board, std::string_view value) {
    auto* fortel = dynamic_cast<FortelBoard*>(&board);
    const auto code = codeOf(value);
    if (fortel == nullptr || !code) {
        return false;
    }
    fortel->unanswered.insert(*code);
    return true;
}

bool setAnswersOnly(Board& board, std::string_view value) {
    auto* fortel = dynamic_cast<FortelBoard*>(&board);
    // Here the count must be given, and it may be 0: "16*2" leaves two answers to command 0x16.
    // For a code given twice, the later count holds.
    const auto counted = countedOf(value, true);
    const auto code = counted ? codeOf(counted->first) : std::nullopt;
    if (fortel == nullptr || !code) {
        return false;
    }
    fortel->answersLeft[*code] = counted->second;
    return true;
}

struct BoardOption {
    std::string_view name;
    /// False when the value is not one, or the board is not of a type that the option applies to.
    bool (*set)(Board& board, std::string_view value);
};

// A new option needs a setter and an entry here, and its text in `kUsage`. Names are matched
// whole.
constexpr BoardOption kBoardOptions[] = {
    {"--writeTime", setWriteTime},     {"--replyDelay", setReplyDelay}, {"--repeatDelay", setRepeatDelay},
    {"--repeatOnly", setRepeatOnly},   {"--silentAt", setSilentAt},     {"--lacks", setLacks},
    {"--answersOnly", setAnswersOnly},
};

bool addSender(Bus& bus, std::string_view value) {
    const std::size_t at = value.rfind('@');
    if (at == std::string_view::npos) {
        return false;
    }
    const auto perSecond = decimalOf(value.substr(at + 1), kMaxRate);
    // Zero is refused because it is the rate that stops a sender.
    if (!perSecond || *perSecond == 0) {
        return false;
    }
    Frames frames;
    // The rate is for all the frames together: "70F#01,70F#02@50" sends each of the two 25 times a
    // second. The sender joins the bus only after the last piece has been read, so a bad one
    // leaves no sender behind.
    for (const auto piece : std::views::split(value.substr(0, at), ',')) {
        const auto frame = Frame::fromString(std::string_view(piece.begin(), piece.end()));
        if (!frame) {
            return false;
        }
        frames.push_back(*frame);
    }
    bus.addSender(std::move(frames), *perSecond);
    return true;
}

/// Applies an option of the bus, or of the board last described, to which it must apply.
bool takeOption(Bus& bus, Board* board, std::string_view name, std::string_view value) {
    // Belongs to the bus, so it needs no board before it and does not change which board the next
    // option is for.
    if (name == "--sender") {
        return addSender(bus, value);
    }
    const auto* option = std::ranges::find(kBoardOptions, name, &BoardOption::name);
    // The order matters: the entry is used only once it is known to exist and there is a board to
    // give it.
    return option != std::end(kBoardOptions) && board != nullptr && option->set(*board, value);
}

/// Holds back the terminate, the interrupt and the hang-up of a terminal that closes, so that the bench ends only once
/// its command has, and takes its socket away. A hang-up that the bench was started to ignore, as under `nohup`, stays
/// ignored: held back, it would be kept for the bench to take. Made before any thread starts, so that none of them
/// takes the signals instead.
class EndingSignals {
public:
    EndingSignals() {
        sigemptyset(&endings);
        sigaddset(&endings, SIGINT);
        sigaddset(&endings, SIGTERM);
        // With a null new action, sigaction only reports the present one.
        struct sigaction hangUp {};
        if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
            sigaddset(&endings, SIGHUP);
        }
        // Blocking comes first: a signal that is not blocked would take its default action and end
        // the bench instead of waiting in the descriptor.
        sigprocmask(SIG_BLOCK, &endings, nullptr);
        descriptor = signalfd(-1, &endings, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~EndingSignals() {
        // Signals still pending are read and dropped, since unblocking them would kill the bench
        // before it could return the command's status.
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
    /// A terminal that closes sends its hang-up to its session's leader alone, so that one is always passed on.
    int next() const {
        signalfd_siginfo info{};
        // The descriptor does not block, so the read fails when no signal is waiting, and that
        // ends the callers' loops.
        if (read(descriptor, &info, sizeof info) != sizeof info) {
            return 0;
        }
        const bool fromTerminal = info.ssi_code == SI_KERNEL && info.ssi_signo != SIGHUP;
        return fromTerminal ? -1 : static_cast<int>(info.ssi_signo);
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
    // Without this flag the mask set above is ignored, and the command would inherit the blocked
    // signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    // Returns the error number instead of setting `errno`. `command` is the tail of main's argv,
    // whose closing null pointer ends the list. `environ` carries the VORN_CAN_DIR that `run` has
    // set or removed.
    const int error = posix_spawnp(&child, command[0], nullptr, &attributes, command, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "simbench: %s: %s\n", command[0], std::strerror(error));
        return kOwnFailure;
    }
    // Readable once the command has ended. Until it is collected, its id is no other process's.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    std::array<pollfd, 2> watched{{{ended, POLLIN, 0}, {signals.get(), POLLIN, 0}}};
    // Without a process descriptor the loop is skipped, and waitpid below does the waiting.
    while (ended >= 0) {
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        // Looked at before the signals, so that nothing is passed on to a command that has already
        // ended.
        if ((watched[0].revents & POLLIN) != 0) {
            break;
        }
        // Empties the descriptor, or poll would return at once again. A -1 is skipped without
        // ending the loop, as others may wait behind it.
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
    // Only the first "--" separates, so the command may have one among its own arguments.
    char** const separator = std::find(word, end, std::string_view("--"));
    // The first test catches a missing folder. The distance is 0 when there is no separator and 1
    // when no command follows it.
    if (separator == word || end - separator < 2) {
        std::fputs(kUsage, stderr);
        return kOwnFailure;
    }
    // Made absolute, so that it still names the same folder if the command changes its directory.
    // A folder given as absolute replaces the current path.
    const std::filesystem::path folder = std::filesystem::current_path() / *word++;
    const char* interface = nullptr;
    if (separator - word >= 2 && *word == std::string_view("--interface")) {
        interface = word[1];
        word += 2;
    }
    Bus bus;
    std::vector<Board*> boards;
    for (; word != separator; ++word) {
        const char* given = *word;
        const bool isOption = std::string_view(given).starts_with("--");
        // The word after an option is its value even if it begins with dashes, but the separator
        // is never taken for one.
        const char* value = isOption && word + 1 != separator ? *++word : "";
        // The pointers stay valid as more boards are added, because the bus holds each board
        // through a unique_ptr of its own.
        const bool taken = isOption ? takeOption(bus, boards.empty() ? nullptr : boards.back(), given, value)
                                    : boards.emplace_back(addBoard(bus, given)) != nullptr;
        if (!taken) {
            std::fprintf(stderr, "simbench: cannot take \"%s%s%s\"\n\n%s", given, *value != '\0' ? " " : "", value,
                         kUsage);
            return kOwnFailure;
        }
    }

    // Has to precede the spawn, which hands the environment on. With an interface the variable is
    // removed, so that one inherited from the caller does not reach the command.
    interface != nullptr ? unsetenv("VORN_CAN_DIR") : setenv("VORN_CAN_DIR", folder.c_str(), 1);
    // Declared before the server so that it is destroyed after it: the signals stay blocked until
    // the server is gone.
    const EndingSignals signals;
    BusServer server(bus);
    if (!(interface != nullptr ? server.attach(interface) : server.listen(folder))) {
        std::fprintf(stderr, "simbench: %s: %s\n", interface != nullptr ? interface : folder.c_str(),
                     std::strerror(errno));
        return kOwnFailure;
    }
    const int status = runCommand(separator + 1, signals);

    // The server is still running here, so reading the boards needs the lock. Being declared last,
    // it is released before the server is destroyed, whose thread works under the same lock.
    const auto held = bus.lock();
    for (const Board* any : boards) {
        // Motor and analog boards fail the cast, and a board that was never written to leaves no
        // file.
        if (const auto* board = dynamic_cast<const FlashBoard*>(any); board != nullptr && !board->flash.empty()) {
            std::ofstream(folder / ("board-" + std::to_string(board->address) + ".bin")) << board->image();
        }
    }
    return status;
}

} // namespace
} // namespace vorn::sim

int main(int argc, char** argv) { return vorn::sim::run(argv + 1, argv + argc); }
