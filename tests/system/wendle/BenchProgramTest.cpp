#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace vorn::wendle {
namespace {

using testing::HasSubstr;

std::vector<std::string> bench(const test::TempFolder& folder, std::initializer_list<std::string> command) {
    std::vector<std::string> words{VORN_SIMBENCH_PROGRAM, folder.path(), "3:0", "--"};
    words.insert(words.end(), command);
    return words;
}

/// Leaves a socket file where nothing listens, as a bench that was killed leaves its own.
void leaveSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(socket);
}

TEST(BenchProgram, EndsWithItsCommandOnATerminateOrAnInterrupt) {
    for (const int number : {SIGTERM, SIGINT}) {
        const test::TempFolder folder;
        const test::ChildProcess running(bench(folder, {"sh", "-c", "echo $$; exec sleep 600"}));
        ASSERT_TRUE(running.waitForOutput("\n"));
        const int command = static_cast<int>(syscall(SYS_pidfd_open, std::stoi(running.output()), 0));
        ASSERT_GE(command, 0);
        running.signal(number);
        EXPECT_EQ(running.wait(), 128 + number);
        // The bench collected its command before it ended.
        pollfd ended{command, POLLIN, 0};
        EXPECT_EQ(poll(&ended, 1, 0), 1) << number;
        close(command);
        EXPECT_FALSE(std::filesystem::exists(folder.path("can0"))) << number;
    }
}

TEST(BenchProgram, TakesOverASocketThatNoBenchListensOn) {
    const test::TempFolder folder;
    leaveSocket(folder.path("can0"));
    EXPECT_EQ(test::runProgram(bench(folder, {"true"})).status, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path("can0")));

    // One that a bench still serves, or a file that is no socket, is left alone.
    const test::ChildProcess running(bench(folder, {"sh", "-c", "echo up; exec sleep 600"}));
    ASSERT_TRUE(running.waitForOutput("up\n"));
    const test::TempFolder other;
    other.write("can0", "kept");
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
