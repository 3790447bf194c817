#include "VornPrograms.h"

#include "support/PlainSocket.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/impl/NameClient.h>

#include <gmock/gmock.h>

#include "src/platform/Process.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace vorn::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

/// The process id in a start's reply: the line after the heading.
int startedId(const Finished& run) {
    const std::string heading = "RESPONSE:\n=========\n";
    const std::size_t at = run.output.find(heading);
    return at == std::string::npos ? -1 : std::atoi(run.output.c_str() + at + heading.size());
}

/// The processes that a program has started and not yet collected.
std::vector<pid_t> childIdsOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code missing;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", missing)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

/// A handle on a process, which tells when it has ended.
os::impl::Descriptor handleOn(pid_t process) {
    return os::impl::Descriptor(static_cast<int>(syscall(SYS_pidfd_open, process, 0)));
}

std::vector<os::impl::Descriptor> childrenOf(pid_t parent) {
    std::vector<os::impl::Descriptor> children;
    std::ranges::transform(childIdsOf(parent), std::back_inserter(children), handleOn);
    return children;
}

bool hasEnded(const os::impl::Descriptor& process) {
    pollfd watch{process.get(), POLLIN, 0};
    return process.isOpen() && poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) == 1;
}

/// Takes in what the programs of the runner servers leave behind when their parents end, and ends it with the test: in
/// groups of their own, they are out of reach of the killing of a server's group, so a test that fails would leave them
/// running.
class Leftovers {
protected:
    Leftovers() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Leftovers() {
        // Each that ends hands its own children over, until none is left.
        for (std::vector<pid_t> children; !(children = childIdsOf(getpid())).empty();) {
            for (const pid_t child : children) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    }
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
};

class Runner : public Leftovers, public WithNameServer {
protected:
    /// A runner server whose standard input stays open, as a terminal's would. Without a display it shows consoles on
    /// that terminal.
    ChildProcess& runner(const std::string& name) {
        ChildProcess& server = start({"run", "--server", name}, ChildOptions{{{"DISPLAY", ""}}});
        waitFor(name);
        return server;
    }

    /// A runner server started by a script, whose standard input has ended.
    ChildProcess& runnerWithoutInput(const std::string& name) {
        ChildProcess& server = runner(name);
        server.closeInput();
        return server;
    }

    /// A script in the test's folder that prints its lines and then copies its input.
    std::string script(const std::string& name, std::string_view body) {
        std::string path = folder.write(name, "#!/bin/sh\n" + std::string(body));
        chmod(path.c_str(), 0755);
        return path;
    }

    TempFolder folder;
};

TEST(RunnerClient, ChecksItsOptionsBeforeItSends) {
    EXPECT_THAT(runVorn({"run"}).errors, HasSubstr("ERROR: no vorn network found.\n"));
    ChildProcess server(vorn({"server"}));
    ASSERT_TRUE(server.waitForOutput("browsed at"));
    const Finished usage = runVorn({"run"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_THAT(usage.errors, StartsWith("\nUSAGE:\n\nvorn run --server SERVERPORT\n"));
    EXPECT_THAT(runVorn({"run", "--server", "/a", "--help"}).errors, StartsWith("\nUSAGE:\n\n"));
    const struct {
        std::initializer_list<std::string> words;
        const char* error;
    } refusals[] = {
        {{"run", "--on", "/a", "--kill", "t", "0"}, "SYNTAX ERROR: missing signum\n\nUSAGE:"},
        {{"run", "--on", "/a", "--sigterm"}, "SYNTAX ERROR: missing tag\nUSAGE:"},
        {{"run", "--as", "t", "--cmd", "ls"}, "SYNTAX ERROR: missing remote server\n"},
        {{"run", "--on", "/a", "--cmd", "ls"}, "SYNTAX ERROR: missing tag\n"},
        {{"run", "--on", "/a", "--as", "t", "--stdio", "/a", "--cmd"}, "SYNTAX ERROR: missing command\n"},
        {{"run", "--on", "/a", "--as", "t", "--stdio", "--cmd", "ls"}, "SYNTAX ERROR: missing remote stdio server\n"},
        {{"run", "--on", "/a", "--as", "t x", "--stdio", "/a", "--cmd", "ls"}, "SYNTAX ERROR: a tag may not hold"},
        {{"run", "--isrunning"}, "SYNTAX ERROR: missing remote server\n"},
    };
    for (const auto& refusal : refusals) {
        const Finished run = runVorn(refusal.words);
        EXPECT_EQ(run.status, 255) << refusal.error;
        EXPECT_THAT(run.errors, StartsWith(refusal.error));
    }
    // A server that is not there answers nothing.
    EXPECT_EQ(runVorn({"run", "--on", "/nobody", "--ps"}).status, 255);
    // With no command, a console's server names nothing to do.
    const Finished stdioAlone = runVorn({"run", "--stdio", "/a"});
    EXPECT_EQ(stdioAlone.status, 0);
    EXPECT_EQ(stdioAlone.output + stdioAlone.errors, "");
}

TEST_F(Runner, StartsListsAndStopsCommandsByTag) {
    ChildProcess& server = runner("/a");
    const Finished started = runVorn({"run", "--on", "/a", "--as", "nap", "--cmd", "sleep", "600"});
    EXPECT_EQ(started.status, 0) << started.errors;
    const int id = startedId(started);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(server.waitForOutput("\nSTARTING: sleep 600 \n\n"));

    const Finished ps = runVorn({"run", "--on", "/a", "--ps"});
    EXPECT_EQ(ps.status, 0);
    EXPECT_THAT(ps.output,
                HasSubstr("(pid " + std::to_string(id) + ") (tag nap) (cmd \"sleep 600 \") (status running)"));
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--isrunning", "nap"}).status, 0);
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--isrunning", "other"}).status, 2);
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--sigterm", "other"}).status, 2);

    // Whatever the signal number, the command ends.
    const Finished kill = runVorn({"run", "--on", "/a", "--kill", "nap", "1"});
    EXPECT_EQ(kill.status, 0);
    EXPECT_THAT(kill.output, HasSubstr("kill OK\n"));
    EXPECT_TRUE(server.waitForOutput("CLEAN-UP " + std::to_string(id) + "\n"));
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--isrunning", "nap"}).status, 2);
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--ps"}).output, "RESPONSE:\n=========\n\n");

    const Finished missing = runVorn({"run", "--on", "/a", "--as", "x", "--cmd", "/no/such/program"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.output, HasSubstr("-1\n"));
    EXPECT_TRUE(server.waitForErrors("ERROR: can't fork cmd\n"));

    runVorn({"run", "--on", "/a", "--as", "one", "--cmd", "sleep", "600"});
    runVorn({"run", "--on", "/a", "--as", "two", "--cmd", "sleep", "600"});
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--sigtermall"}).status, 0);
    EXPECT_TRUE(server.waitForOutput("CLEAN-UP", 3));
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--exit"}).status, 0);
    EXPECT_EQ(server.wait(), 0);
}

TEST_F(Runner, StartsAProgramInItsFolderOrFromTheSearchPath) {
    ChildProcess& server = runner("/a");
    script("here", "pwd > started-here\n");
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--as", "h", "--cmd", "here", "--workdir", folder.path()}).status, 0);
    ASSERT_TRUE(eventually([this] { return folder.read("started-here") == folder.path() + "\n"; }));
    EXPECT_EQ(
        runVorn({"run", "--on", "/a", "--as", "p", "--cmd", "touch", "from-path", "--workdir", folder.path()}).status,
        0);
    ASSERT_TRUE(eventually([this] { return std::filesystem::exists(folder.path("from-path")); }));
    EXPECT_TRUE(server.waitForOutput("CLEAN-UP", 2));
}

TEST_F(Runner, GivesTheProgramTheWordsAsTypedHereAndThroughAConsolesServer) {
    runner("/a");
    runner("/b");
    const std::vector<std::string> words = {
        "-c",   "echo \"a b\"", "c\"d", "(g h)", "", "back\\slash\\", "\\\"", "\ttab", "\xc3\xbc\xc3\x9f", "007",
        "1.50", "0x10",         "-e",   "'q'",   "-"};
    std::string expected;
    for (const std::string& word : words) {
        expected += "[" + word + "]\n";
    }
    const struct {
        std::initializer_list<std::string> where;
        std::string tag;
    } roads[] = {{{"--on", "/a"}, "here"}, {{"--on", "/b", "--stdio", "/a"}, "far"}};
    for (const auto& [where, tag] : roads) {
        // What the program is given is written where no other output comes between.
        const std::string program = script(tag, "printf '[%s]\\n' \"$@\" > \"$0.words\"\n");
        std::vector<std::string> command = vorn({"run", "--as", tag});
        command.insert(command.end(), where);
        command.insert(command.end(), {"--cmd", program});
        command.insert(command.end(), words.begin(), words.end());
        const Finished started = runProgram(command);
        EXPECT_EQ(started.status, 0) << tag << started.output << started.errors;
        const std::string written = tag + ".words";
        EXPECT_TRUE(eventually([&] { return folder.read(written) == expected; })) << tag << folder.read(written);
    }
}

TEST_F(Runner, RelaysACommandsStreamsToAConsoleOnTheSameServer) {
    ChildProcess& server = runner("/a");
    const std::string program = script("talker", "echo 'a \"quoted\" line'\necho '(not a list'\nexec cat\n");
    const Finished started = runVorn({"run", "--on", "/a", "--as", "talk", "--stdio", "/a", "--cmd", program});
    EXPECT_EQ(started.status, 0) << started.errors << server.errors();
    EXPECT_GT(startedId(started), 0);
    EXPECT_TRUE(server.waitForOutput("\na \"quoted\" line\n(not a list\n")) << server.output();

    // The console takes what is typed on the server's terminal, byte for byte, and the command's answer comes back.
    for (const char* line : {"typed words\n", "x  \"q\"  1.50 (a\n", "\tindented, with a tab\n", "end \r\n"}) {
        ASSERT_TRUE(server.write(line));
        EXPECT_TRUE(server.waitForOutput(std::string("\n") + line)) << server.output();
    }
    EXPECT_THAT(server.output(), testing::Not(HasSubstr("listening at")));

    EXPECT_EQ(runVorn({"run", "--on", "/a", "--sigterm", "talk"}).status, 0);
    EXPECT_TRUE(server.waitForOutput("CLEAN-UP", 2)) << "the command and then its console";
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--ps"}).output, "RESPONSE:\n=========\n\n");
}

TEST_F(Runner, RelaysACommandOnOneServerToTheConsoleOfAnother) {
    ChildProcess& console = runner("/a");
    ChildProcess& worker = runner("/b");
    const std::string program = script("counter", "for i in 1 2 3; do echo \"line $i\"; done\n");
    const Finished started = runVorn({"run", "--on", "/b", "--as", "far", "--stdio", "/a", "--cmd", program});
    EXPECT_EQ(started.status, 0) << started.output << started.errors;
    EXPECT_GT(startedId(started), 0);
    // Every line reaches the console, also those written just before the command ended. The server's own report of
    // the start shares the console's terminal, and may come between them.
    for (const char* line : {"line 1\n", "line 2\n", "line 3\n"}) {
        EXPECT_TRUE(console.waitForOutput(line)) << console.output() << console.errors();
    }
    EXPECT_TRUE(worker.waitForOutput("CLEAN-UP"));
    // The worker's clean-up asks the console's server to close the console.
    EXPECT_TRUE(console.waitForOutput("CLEAN-UP")) << console.output();
}

TEST_F(Runner, RelaysAProgramWhoseConsoleHasNoInput) {
    // The console takes the servers' ended input, so the program sees the end of its own.
    ChildProcess& console = runnerWithoutInput("/a");
    runnerWithoutInput("/b");
    const std::string program = script("reader", "cat\necho \"input ended\"\n");
    for (const char* on : {"/a", "/b"}) {
        const std::string tag = std::string("quiet") + (on + 1);
        const Finished started = runVorn({"run", "--on", on, "--as", tag, "--stdio", "/a", "--cmd", program});
        EXPECT_EQ(started.status, 0) << on << started.output;
        EXPECT_GT(startedId(started), 0);
    }
    EXPECT_TRUE(console.waitForOutput("input ended\n", 2)) << console.output() << console.errors();
    // Both consoles and the program here have ended and been collected.
    EXPECT_TRUE(console.waitForOutput("CLEAN-UP", 3)) << console.output();
}

TEST_F(Runner, EndsTheConsoleOfAProgramThatCannotStart) {
    ChildProcess& console = runner("/a");
    ChildProcess& worker = runner("/b");
    int consoles = 0;
    for (const char* on : {"/a", "/b"}) {
        const std::string tag = std::string("missing") + (on + 1);
        const Finished started =
            runVorn({"run", "--on", on, "--as", tag, "--stdio", "/a", "--cmd", "/no/such/program"});
        EXPECT_EQ(started.status, 2) << on;
        EXPECT_THAT(started.output, HasSubstr("-1\n"));
        // The console was ended through its server's table: nothing else there ever ran.
        EXPECT_TRUE(console.waitForOutput("CLEAN-UP", ++consoles)) << on << console.output();
    }
    EXPECT_TRUE(worker.waitForErrors("ERROR: can't fork cmd\n"));
    EXPECT_THAT(worker.output(), testing::Not(HasSubstr("CLEAN-UP")));
}

TEST_F(Runner, EndsWhatItStartedWhenInterrupted) {
    ChildProcess& server = runner("/a");
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--as", "nap", "--cmd", "sleep", "600"}).status, 0);
    server.signal(SIGINT);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_THAT(server.output(), HasSubstr("CLEAN-UP"));
}

TEST_F(Runner, EndsWhatItStartedWhenTerminatedOrHungUp) {
    for (const int number : {SIGTERM, SIGHUP}) {
        const std::string name = "/ending" + std::to_string(number);
        ChildProcess& server = runner(name);
        const std::string tag = "talk" + std::to_string(number);
        EXPECT_EQ(runVorn({"run", "--on", name, "--as", "nap", "--cmd", "sleep", "600"}).status, 0);
        EXPECT_EQ(runVorn({"run", "--on", name, "--as", tag, "--stdio", name, "--cmd", "sleep", "600"}).status, 0);
        const std::vector<os::impl::Descriptor> started = childrenOf(server.pid());
        EXPECT_EQ(started.size(), 5U) << "two programs, a console and two relays";
        server.signal(number);
        EXPECT_EQ(server.wait(), 0) << number;
        EXPECT_TRUE(std::ranges::all_of(started, hasEnded)) << number;
    }
}

/// The system call that a process's first thread waits in, or -1 while it runs.
long waitingIn(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    file >> first;
    return !first.empty() && std::isdigit(static_cast<unsigned char>(first.front())) != 0 ? std::stol(first) : -1;
}

TEST_F(Runner, EndsWhatItStartedWhileAClientIsHalfWayThroughARequest) {
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        const std::string name = "/half" + std::to_string(number);
        ChildProcess& server = runner(name);
        ASSERT_EQ(runVorn({"run", "--on", name, "--as", "nap", "--cmd", "sleep", "600"}).status, 0);
        const std::vector<os::impl::Descriptor> programs = childrenOf(server.pid());
        const PlainSocket client =
            PlainSocket::connectTo(os::impl::NameClient::getNameClient().queryName(name).getPort());
        ASSERT_TRUE(client.send("CONNECT /client\r\n"));
        EXPECT_EQ(client.receiveThrough("\r\n"), "Welcome /client\r\n");
        ASSERT_TRUE(client.send("d\r\n(cmd sle"));
        // The server's own thread has taken the request, and waits for the rest of it.
        EXPECT_TRUE(eventually([&] {
            const long call = waitingIn(server.pid());
            return call >= 0 && call != SYS_futex;
        }));
        server.signal(number);
        EXPECT_EQ(server.wait(), 0) << number;
        EXPECT_TRUE(std::ranges::all_of(programs, hasEnded)) << number;
    }
}

/// A program that starts others, a pipeline and one that ignores the signals that ask a program to end, and then waits
/// for them.
const std::vector<std::string> kFamily = {"sh", "-c",
                                          "sleep 600 | cat & (trap '' TERM INT HUP; exec sleep 600) & wait"};
constexpr std::size_t kFamilyChildren = 3;

/// Handles on the program that a start reported and on all that it started, once it has started them.
std::vector<os::impl::Descriptor> familyOf(const Finished& started) {
    const int id = startedId(started);
    std::vector<os::impl::Descriptor> family;
    if (id <= 0 || !eventually([id] { return childIdsOf(id).size() == kFamilyChildren; })) {
        ADD_FAILURE() << "the program did not start its own: " << started.output;
        return family;
    }
    family = childrenOf(id);
    family.push_back(handleOn(id));
    return family;
}

TEST_F(Runner, StopsWhatAProgramStartedWithItHoweverItIsStopped) {
    const struct {
        std::vector<std::string> request;
        int signal;
    } stops[] = {
        {{"--sigterm", "family"}, 0},
        {{"--kill", "family", "1"}, 0},
        {{"--sigtermall"}, 0},
        {{"--exit"}, 0},
        {{}, SIGTERM},
        {{}, SIGINT},
        {{}, SIGHUP},
    };
    int round = 0;
    for (const auto& [request, signal] : stops) {
        const std::string name = "/stop" + std::to_string(++round);
        ChildProcess& server = runner(name);
        std::vector<std::string> start = vorn({"run", "--on", name, "--as", "family", "--cmd"});
        start.insert(start.end(), kFamily.begin(), kFamily.end());
        const std::vector<os::impl::Descriptor> family = familyOf(runProgram(start));
        if (signal != 0) {
            server.signal(signal);
            EXPECT_EQ(server.wait(), 0) << signal;
        } else {
            std::vector<std::string> stop = vorn({"run", "--on", name});
            stop.insert(stop.end(), request.begin(), request.end());
            EXPECT_EQ(runProgram(stop).status, 0) << request.front();
        }
        EXPECT_EQ(family.size(), kFamilyChildren + 1) << round;
        EXPECT_TRUE(std::ranges::all_of(family, hasEnded)) << round;
    }
}

TEST_F(Runner, LeavesWhatAProgramThatEndedByItselfLeftRunning) {
    ChildProcess& server = runner("/a");
    // In the program's group, and on its way out of it, as a daemon goes.
    for (const std::string child : {"sleep 600", "setsid sleep 600"}) {
        SCOPED_TRACE(child);
        folder.write("left", "");
        const std::string start = child + " & echo $! > " + folder.path("left");
        ASSERT_EQ(runVorn({"run", "--on", "/a", "--as", "parent", "--cmd", "sh", "-c", start}).status, 0);
        ASSERT_TRUE(eventually([this] { return folder.read("left").ends_with("\n"); }));
        const os::impl::Descriptor left = handleOn(std::stoi(folder.read("left")));
        EXPECT_TRUE(eventually([] { return runVorn({"run", "--on", "/a", "--ps"}).status == 255; }));
        pollfd watch{left.get(), POLLIN, 0};
        EXPECT_EQ(poll(&watch, 1, 0), 0) << "the child was ended with its parent";
    }
    EXPECT_EQ(runVorn({"run", "--on", "/a", "--exit"}).status, 0);
    EXPECT_EQ(server.wait(), 0);
}

/// Whether a process ignores the signal, as its own account of itself says.
bool ignores(pid_t process, int number) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigIgn:")) {
            return ((std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16) >> (number - 1)) & 1) != 0;
        }
    }
    return false;
}

TEST_F(Runner, KeepsWhatItStartedUnderNohupWhenItsTerminalCloses) {
    ChildProcess& server = *started.emplace_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"nohup", VORN_PROGRAM, "run", "--server", "/kept"}, ChildOptions{{{"DISPLAY", ""}}}));
    waitFor("/kept");
    EXPECT_EQ(runVorn({"run", "--on", "/kept", "--as", "nap", "--cmd", "sleep", "600"}).status, 0);
    EXPECT_EQ(runVorn({"run", "--on", "/kept", "--as", "talk", "--stdio", "/kept", "--cmd", "sleep", "600"}).status, 0);
    const std::vector<pid_t> programs = childIdsOf(server.pid());
    EXPECT_EQ(programs.size(), 5U) << "two programs, a console and two relays";
    const std::vector<os::impl::Descriptor> handles = childrenOf(server.pid());

    // What the closing of its terminal sends to the server's process group.
    kill(-server.pid(), SIGHUP);
    for (const pid_t program : programs) {
        EXPECT_TRUE(ignores(program, SIGHUP)) << program;
    }
    const Finished ps = runVorn({"run", "--on", "/kept", "--ps"});
    EXPECT_THAT(ps.output, HasSubstr("(tag nap) (cmd \"sleep 600 \") (status running)"));
    EXPECT_THAT(ps.output, HasSubstr("(tag talk) (cmd \"sleep 600 \") (status running)"));
    EXPECT_TRUE(std::ranges::none_of(handles, [](const os::impl::Descriptor& handle) {
        pollfd watch{handle.get(), POLLIN, 0};
        return poll(&watch, 1, 0) != 0;
    }));
    EXPECT_EQ(runVorn({"run", "--on", "/kept", "--exit"}).status, 0);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_TRUE(std::ranges::all_of(handles, hasEnded));
}

TEST_F(Runner, KeepsServingAfterAHangUpThatItWasStartedToIgnore) {
    ChildProcess& server = *started.emplace_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "trap '' HUP; exec \"$0\" run --server /kept", VORN_PROGRAM}));
    waitFor("/kept");
    server.signal(SIGHUP);
    EXPECT_EQ(runVorn({"run", "--on", "/kept", "--isrunning", "none"}).status, 2);
    EXPECT_EQ(runVorn({"run", "--on", "/kept", "--exit"}).status, 0);
    EXPECT_EQ(server.wait(), 0);
}

} // namespace
} // namespace vorn::test
