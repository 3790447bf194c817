/*
 * Runs the bench program as a child process and judges it from outside: by the frames on its
 * socket, its exit status, its error text and the files in its folder. The bench takes a folder,
 * boards with their options and, after `--`, a command of its own. Where a test connects, sends
 * signals or starts a second bench, it first waits for output from that command. `Peer` talks to
 * the bench over the Unix socket `can0` in that folder, one `can_frame` to a packet. Each test
 * makes its own temporary folders, so benches share one only where a test means them to.
 */
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/sim/Frame.h>

#include <gmock/gmock.h>

#include <linux/can.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>

namespace vorn::wendle {
namespace {

using namespace std::chrono_literals;
using sim::Frame;
using testing::HasSubstr;

// Names one board, `3:0`, without options. The given words land after `--`, so they make up the
// command that the bench runs rather than options of the bench.
std::vector<std::string> bench(const test::TempFolder& folder, std::initializer_list<std::string> command) {
    std::vector<std::string> words{VORN_SIMBENCH_PROGRAM, folder.path(), "3:0", "--"};
    words.insert(words.end(), command);
    return words;
}

/// Leaves a socket file where nothing listens, as a bench that was killed leaves its own.
void leaveSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the field, so the zeroed struct still ends the path with a
    // null.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing does not remove the file that `bind` made, which is how the path stays behind
    // without a listener.
    close(socket);
}

/// A program of its own on a bench's net, which sends and reads frames as they are.
class Peer {
public:
    // The member initializer has opened `socket` before this body runs. The connection is tried
    // only once, so the bench must be listening by then.
    explicit Peer(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~Peer() { close(socket); }
    // A copy would close the same descriptor a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void send(std::string_view text) const {
        const Frame frame = Frame::fromString(text).value();
        can_frame packet{};
        packet.can_id = frame.id;
        packet.can_dlc = static_cast<std::uint8_t>(frame.data.size());
        std::ranges::copy(frame.data, packet.data);
        // The whole struct goes out however short the payload is, and `can_dlc` tells how many of
        // its bytes count.
        EXPECT_EQ(::send(socket, &packet, sizeof packet, 0), static_cast<ssize_t>(sizeof packet));
    }

    /// The next frame, when it comes before the deadline.
    std::optional<Frame> next() const {
        pollfd readable{socket, POLLIN, 0};
        can_frame packet{};
        // A timeout, a failed poll, a closed connection and a packet of another size all count as
        // no frame. The deadline covers this one wait and starts anew with the next call.
        if (poll(&readable, 1, std::chrono::milliseconds(test::kDeadline).count()) != 1 ||
            recv(socket, &packet, sizeof packet, 0) != sizeof packet) {
            return std::nullopt;
        }
        // The length is held to the 8 bytes that `data` has, so a larger `can_dlc` cannot make
        // this read past the array.
        return Frame{packet.can_id, {packet.data, packet.data + std::min<int>(packet.can_dlc, CAN_MAX_DLEN)}};
    }

    /// Reads until a frame that holds, and gives what came with the time when each was read.
    std::vector<std::pair<Frame, std::chrono::steady_clock::time_point>> readUntil(std::string_view last) const {
        std::vector<std::pair<Frame, std::chrono::steady_clock::time_point>> read;
        // Also ends when `next` gives nothing, and what came so far is still returned. Callers
        // therefore compare the last entry with the frame they wanted.
        for (std::optional<Frame> frame; (frame = next());) {
            read.emplace_back(*frame, std::chrono::steady_clock::now());
            if (frame->toString() == last) {
                break;
            }
        }
        return read;
    }

private:
    int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
};

// The ids carry the board number: board 13 is 0xD, so it is asked with 20D and answers with 2D0,
// while board 14 is asked with 20E and answers with 2E0.
TEST(BenchProgram, GivesItsBoardsTheFaultsThatItsOptionsName) {
    const test::TempFolder folder;
    const test::ChildProcess running({VORN_SIMBENCH_PROGRAM, folder.path(), "13:6", "--replyDelay", "20",
                                      "--repeatDelay", "20", "--repeatOnly", "2D0#1A", "--answersOnly", "1A*1", "14:6",
                                      "--sender", "20E#12@200", "--", "sh", "-c", "echo up; exec sleep 600"});
    ASSERT_TRUE(running.waitForOutput("up\n"));
    const Peer peer(folder.path("can0"));
    const std::string serial = "2D0#1A534E3030310000";
    // Taken before the request is sent, while frames are stamped after they are read, so a slow
    // machine can only lengthen the measured times and the lower bounds still hold.
    const auto asked = std::chrono::steady_clock::now();
    peer.send("20D#1A");
    auto read = peer.readUntil(serial);
    ASSERT_EQ(read.back().first.toString(), serial);
    EXPECT_GE(read.back().second - asked, 20ms) << "it came late";
    read = peer.readUntil(serial);
    ASSERT_EQ(read.back().first.toString(), serial);
    // The 20 ms of `--replyDelay` and the 20 ms of `--repeatDelay` add up to 40.
    EXPECT_GE(read.back().second - asked, 40ms) << "and again";

    // The serial is not answered a second time, nor the gain twice: what either would draw would come before the
    // offset, asked once the gain has come.
    peer.send("20D#1A");
    peer.send("20D#12");
    read = peer.readUntil("2D0#1201");
    peer.send("20D#0B00");
    const auto more = peer.readUntil("2D0#0B000200");
    // An unwanted answer may have come in either read, so both are searched together.
    read.insert(read.end(), more.begin(), more.end());
    std::vector<std::string> answers;
    std::vector<std::string> otherComputer;
    for (const auto& [frame, at] : read) {
        (frame.id == 0x2D0 ? answers : otherComputer).push_back(frame.toString());
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"2D0#1201", "2D0#0B000200"}));
    // The other computer asks board 14 for its gain, and the command hears it and the answer.
    ASSERT_GE(otherComputer.size(), 2U);
    // The frames may begin in the middle of an exchange. If the first is the answer 2E0#1201, its
    // request went by earlier and checking starts at index 1. A last request whose answer has not
    // been read yet is left out by the bound.
    for (std::size_t i = otherComputer.front() == "20E#12" ? 0 : 1; i + 1 < otherComputer.size(); i += 2) {
        EXPECT_EQ(otherComputer[i], "20E#12");
        EXPECT_EQ(otherComputer[i + 1], "2E0#1201");
    }
}

TEST(BenchProgram, RefusesOptionsThatItsBoardsCannotTake) {
    const test::TempFolder folder;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--writeTime", "3", "3:0"},
             {"3:motor", "--writeTime", "3"},
             {"3:0", "--writeTime", "-1"},
             {"3:0", "--replyDelay", "60001"},
             {"3:0", "--repeatDelay", "2ms"},
             {"3:0", "--silentAt", "70F#1"},
             {"3:0", "--repeatOnly", "730#03*2"},
             {"3:0", "--silentAt", "70F#01*0"},
             {"3:0", "--lacks", "16"},
             {"13:6", "--lacks", "116"},
             {"13:6", "--answersOnly", "16"},
             {"3:0", "--sender", "70F#01"},
             {"3:0", "--sender", "70F#01@0"},
             {"3:0", "--sender", "70F#01,800#@10"},
             {"3:0", "--sender", "70F#01@20001"},
             {"3:0", "--louder", "1"},
             {"3:0", "--replyDelay"},
         }) {
        std::vector<std::string> command{VORN_SIMBENCH_PROGRAM, folder.path()};
        command.insert(command.end(), words.begin(), words.end());
        command.insert(command.end(), {"--", "true"});
        const test::Finished run = test::runProgram(command);
        // The command `true` would end with 0, so 125 shows that the bench itself refused.
        EXPECT_EQ(run.status, 125) << words.back();
        // Every list above holds an option, so the search always finds one. The error must name
        // that option and not its value.
        const auto option = std::ranges::find_if(words, [](const std::string& word) { return word.starts_with("--"); });
        EXPECT_THAT(run.errors, HasSubstr("simbench: cannot take \"" + *option)) << words.back();
        // Expected in every case, also where another option is at fault, so the error has to list
        // the options as well.
        EXPECT_THAT(run.errors, HasSubstr("--answersOnly CODE*N"));
    }
}

TEST(BenchProgram, EndsWithItsCommandOnATerminateAnInterruptOrAHangUp) {
    const struct {
        std::vector<int> signals;
        bool underNohup;
    } endings[] = {
        {{SIGTERM}, false},
        {{SIGINT}, false},
        {{SIGHUP}, false},
        // A hang-up that the bench was started to ignore reaches not even a command that takes it.
        {{SIGHUP, SIGTERM}, true},
    };
    for (const auto& [signals, underNohup] : endings) {
        SCOPED_TRACE(testing::Message() << signals.front() << (underNohup ? " under nohup" : ""));
        const test::TempFolder folder;
        // The data bytes ABCD in the first record are the ones that `board-3.bin` must hold at the
        // end.
        const std::string firmware = folder.write("firmware.S", "S30700201234ABCD1A\r\nS70501020304F0\r\n");
        // The command loads the board, and then waits to be ended.
        std::vector<std::string> words =
            bench(folder, {"sh", "-c",
                           "\"$0\" --canDeviceType ecan --canDeviceNum 0 --boardId 3 --firmware \"$1\" > /dev/null && "
                           "echo $$ && exec env --default-signal=HUP sleep 600",
                           VORN_WENDLE_PROGRAM, firmware});
        // `nohup` replaces itself with the bench, so the signals below still go to the bench,
        // which then starts with SIGHUP ignored.
        if (underNohup) {
            words.insert(words.begin(), "nohup");
        }
        const test::ChildProcess running(words);
        ASSERT_TRUE(running.waitForOutput("\n")) << running.errors();
        // The shell prints its process id and then replaces itself, through `env`, with `sleep`,
        // so the id remains that of the command. A descriptor keeps referring to that process even
        // if the number is used again after its end.
        const int command = static_cast<int>(syscall(SYS_pidfd_open, std::stoi(running.output()), 0));
        ASSERT_GE(command, 0);
        for (const int number : signals) {
            running.signal(number);
        }
        // The last signal sets the status: SIGTERM is 15, which gives 143. Under `nohup` a bench
        // that ended on the earlier SIGHUP would give 129 instead.
        EXPECT_EQ(running.wait(), 128 + signals.back());
        // The bench collected its command before it ended.
        pollfd ended{command, POLLIN, 0};
        // With a timeout of zero this does not wait, so a command that outlived the bench fails
        // the check.
        EXPECT_EQ(poll(&ended, 1, 0), 1);
        close(command);
        EXPECT_FALSE(std::filesystem::exists(folder.path("can0")));
        EXPECT_EQ(folder.read("board-3.bin"), "\xAB\xCD");
    }
}

TEST(BenchProgram, TakesOverASocketThatNoBenchListensOn) {
    const test::TempFolder folder;
    leaveSocket(folder.path("can0"));
    EXPECT_EQ(test::runProgram(bench(folder, {"true"})).status, 0);
    // The file is gone because the second bench took the path for its own socket and removed it on
    // ending.
    EXPECT_FALSE(std::filesystem::exists(folder.path("can0")));

    // One that a bench still serves, or a file that is no socket, is left alone.
    const test::ChildProcess running(bench(folder, {"sh", "-c", "echo up; exec sleep 600"}));
    ASSERT_TRUE(running.waitForOutput("up\n"));
    const test::TempFolder other;
    other.write("can0", "kept");
    // The first folder has a socket in use, the other a regular file; both must be refused with
    // the same error.
    for (const test::TempFolder* taken : {&folder, &other}) {
        const test::Finished second = test::runProgram(bench(*taken, {"true"}));
        EXPECT_EQ(second.status, 125);
        EXPECT_THAT(second.errors, HasSubstr("Address already in use"));
    }
    EXPECT_EQ(other.read("can0"), "kept");
    EXPECT_TRUE(running.isRunning());
}

} // namespace
} // namespace vorn::wendle
