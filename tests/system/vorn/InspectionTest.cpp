#include "VornPrograms.h"

#include "support/PlainSocket.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>

#include <gmock/gmock.h>

#include <csignal>

namespace vorn::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

TEST(Commands, ListTheirHelpAndRefuseUnknownWords) {
    const Finished help = runVorn({"help"});
    EXPECT_EQ(help.status, 0);
    const std::vector<std::string> lines = linesOf(help.output);
    ASSERT_EQ(lines.size(), 3 + 26);
    EXPECT_EQ(lines[1], "  <vorn> [verbose] [admin] command arg1 arg2 ...");
    EXPECT_EQ(lines[3], "help         get this list");
    EXPECT_EQ(lines[28], "resource     locates resource files (see ResourceFinder class)");
    for (const auto& words : {std::initializer_list<std::string>{}, {"nonsense"}, {"verbose", "admin"}}) {
        const Finished refused = runVorn(words);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output, help.output);
    }
    EXPECT_EQ(runVorn({"version", "ignored"}).output, "VORN version 2.2.6\n");
    EXPECT_EQ(runVorn({"regression"}).status, 1);
}

/// How often a program's standard error tells that VORN_VERBOSE is set.
int verboseNotices(const std::string& errors) {
    int count = 0;
    for (std::size_t at = errors.find("VORN_VERBOSE environment variable is set"); at != std::string::npos;
         at = errors.find("VORN_VERBOSE environment variable is set", at + 1)) {
        ++count;
    }
    return count;
}

TEST(Commands, TakeAPositiveVornVerboseOnce) {
    const struct {
        const char* setting;
        int notices;
    } settings[] = {{"", 0}, {"0", 0}, {"-1", 0}, {"yes", 0}, {"2.5", 0}, {"1", 1}, {"2", 1}};
    for (const auto& [setting, notices] : settings) {
        const Finished run = runVorn({"version"}, {}, ChildOptions{{{"VORN_VERBOSE", setting}}});
        EXPECT_EQ(verboseNotices(run.errors), notices) << setting << run.errors;
    }
    // The name server is a program of its own that the command runs, and starts the network as one.
    ChildProcess server(vorn({"server"}), ChildOptions{{{"VORN_VERBOSE", "1"}}});
    ASSERT_TRUE(server.waitForOutput("browsed at"));
    EXPECT_EQ(verboseNotices(server.errors()), 1) << server.errors();
}

TEST(Commands, ThatNeedANameServerFailWithoutOne) {
    for (const auto& words : {std::initializer_list<std::string>{"name", "list"},
                              {"clean"},
                              {"where"},
                              {"detect"},
                              {"terminate", "/x"},
                              {"exists", "/x"},
                              {"ping", "/x"},
                              {"connect", "--persist", "/a", "/b"},
                              {"rpc", "/x"}}) {
        const Finished run = runVorn(words);
        EXPECT_NE(run.status, 0) << *words.begin();
        EXPECT_NE(run.errors + run.output, "") << *words.begin();
    }
    EXPECT_THAT(runVorn({"where"}).output, HasSubstr("== No address for a VORN name server is available.\n"));
}

TEST(Commands, WaitNoticesANameServerThatStartsLater) {
    ChildProcess wait(vorn({"wait", "/root"}));
    ASSERT_TRUE(wait.waitForErrors("Waiting for /root...\n"));
    ChildProcess server(vorn({"server"}));
    EXPECT_EQ(wait.wait(), 0);
}

TEST(Commands, KeepTheConfigurationAndTheNamespace) {
    const std::string file = os::impl::NameConfig().getConfigFileName();
    EXPECT_EQ(runVorn({"conf"}).output, file + "\n");
    const Finished stored = runVorn({"conf", "10.0.0.1", "abc"});
    EXPECT_EQ(stored.status, 0);
    EXPECT_EQ(stored.output, "Configuration file:\n  " + file + "\nNow stores:\n  host 10.0.0.1 port number 0\n");
    EXPECT_THAT(runVorn({"conf", "10.0.0.2", "10000"}).output,
                HasSubstr("Stored:\n  host 10.0.0.1 port number 0\nNow stores:\n  host 10.0.0.2 port number 10000\n"));
    EXPECT_EQ(runVorn({"conf", "--clean"}).status, 0);
    EXPECT_EQ(os::impl::NameConfig::readConfig(file), "");
    EXPECT_EQ(runVorn({"conf", "a", "b", "c"}).status, 1);

    EXPECT_EQ(runVorn({"namespace"}).output, "No namespace specified, using default\nVORN namespace: /root\n");
    EXPECT_THAT(runVorn({"namespace", "/other", "/ignored"}).output, EndsWith("VORN namespace: /other\n"));
    EXPECT_EQ(runVorn({"namespace"}).output, "VORN namespace: /other\n");
}

TEST(Commands, ReportFilesTheyCannotWrite) {
    const TempFolder folder;
    const std::string blocked = folder.write("file", "");
    // A configuration folder that is a file cannot hold anything.
    const ChildOptions options{{{"VORN_CONF", blocked}}};
    for (const auto& words :
         {std::initializer_list<std::string>{"namespace", "/x"}, {"conf", "--clean"}, {"conf", "127.0.0.1", "10000"}}) {
        const Finished run = runVorn(words, {}, options);
        EXPECT_EQ(run.status, 1) << *words.begin();
        EXPECT_THAT(run.errors, HasSubstr("Could not write")) << *words.begin();
    }
    // Not even root may create a file here.
    const Finished cmake = runVorn({"cmake"}, {}, ChildOptions{{}, "/proc"});
    EXPECT_EQ(cmake.status, 1);
    EXPECT_THAT(cmake.errors, HasSubstr("Could not write CMakeLists.txt"));
}

TEST(Commands, WriteAStarterProjectOnce) {
    const TempFolder folder;
    const ChildOptions options{{}, folder.path()};
    const Finished first = runVorn({"cmake"}, {}, options);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output,
              "Wrote to CMakeLists.txt\nRun cmake to generate makefiles or project files for compiling.\n");
    const std::string project = folder.read("CMakeLists.txt");
    const std::vector<std::string> lines = linesOf(project);
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[3], "# It assumes you want to build an executable from source code in ");
    EXPECT_EQ(lines[23], "  GET_FILENAME_COMPONENT(p ${header_file} PATH)");

    const Finished second = runVorn({"cmake"}, {}, options);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.output, "File CMakeLists.txt already exists, please remove it first\n");
    EXPECT_EQ(folder.read("CMakeLists.txt"), project);
}

using Inspection = WithNameServer;

TEST_F(Inspection, TellPortsApartByWhetherTheyAnswer) {
    start({"read", "/live"});
    waitFor("/live");
    ChildProcess& victim = start({"read", "/victim"});
    waitFor("/victim");
    EXPECT_EQ(runVorn({"exists", "/live"}).status, 0);
    EXPECT_EQ(runVorn({"exists", "/nobody"}).status, 2);
    EXPECT_EQ(runVorn({"exists", "/live", "/victim"}).status, 1);
    EXPECT_EQ(runVorn({"connect", "/live", "/victim"}).status, 0);
    EXPECT_EQ(runVorn({"exists", "/live", "/victim"}).status, 0);
    EXPECT_EQ(runVorn({"disconnect", "/live", "/victim"}).status, 0);
    EXPECT_EQ(runVorn({"exists", "/live", "/victim"}).status, 1);

    victim.signal(SIGKILL);
    ASSERT_TRUE(victim.wait());
    EXPECT_EQ(runVorn({"exists", "/victim"}).status, 1);
    const Finished clean = runVorn({"clean"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_THAT(clean.output, StartsWith("Requesting list of ports from name server\nGot 4 ports\n"));
    EXPECT_THAT(clean.output, HasSubstr("No response, removing port /victim\n"));
    EXPECT_THAT(clean.output, testing::Not(HasSubstr("removing port /live")));
    EXPECT_THAT(clean.output, HasSubstr("Ignoring /root\n"));
    EXPECT_EQ(runVorn({"exists", "/victim"}).status, 2);
    EXPECT_EQ(runVorn({"exists", "/live"}).status, 0);
}

TEST_F(Inspection, PingAsksAPortToDescribeItself) {
    const Finished ping = runVorn({"ping", "/root"});
    EXPECT_EQ(ping.status, 0);
    EXPECT_THAT(ping.output, HasSubstr("This is \"/root\" at \"tcp://127.0.0.1:10000\"\n"));
    EXPECT_EQ(runVorn({"ping", "/nobody"}).status, 1);
    EXPECT_EQ(runVorn({"ping"}).errors, "Please specify a port name\n");
}

TEST_F(Inspection, DetectFindsTheServerFromAnEmptyConfigurationAndWritesItDown) {
    ASSERT_EQ(runVorn({"conf", "--clean"}).status, 0);
    EXPECT_EQ(runVorn({"where"}).status, 1);
    const Finished detect = runVorn({"detect", "--write", "ignored"});
    EXPECT_EQ(detect.status, 0) << detect.output << detect.errors;
    EXPECT_THAT(detect.output, HasSubstr("== /root is available at ip 127.0.0.1 port 10000\n"));
    EXPECT_THAT(detect.output, HasSubstr("== Address saved.\n"));
    os::impl::NameConfig config;
    ASSERT_TRUE(config.fromFile());
    EXPECT_EQ(config.getAddress().toString(), "tcp://127.0.0.1:10000");
    EXPECT_EQ(runVorn({"where"}).status, 0);
    EXPECT_EQ(runVorn({"detect", "-w"}).status, 1);
}

TEST_F(Inspection, TerminateSendsQuitToThePort) {
    const PlainListener quitting;
    os::impl::NameClient::getNameClient().registerName("/quitter", quitting.getAddress());
    const Finished terminate = runVorn({"terminate", "quitter"});
    EXPECT_EQ(terminate.status, 0);
    EXPECT_EQ(terminate.output, "Asking port quitter to quit gracefully\n");
    EXPECT_EQ(quitting.accept().receiveAll(), "quit");

    const Finished unknown = runVorn({"terminate", "/nobody"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.errors, "");
    EXPECT_EQ(runVorn({"terminate"}).status, 1);
}

TEST_F(Inspection, PersistentConnectionsNeedAServerThatKeepsThem) {
    const Finished persist = runVorn({"connect", "--persist", "/a", "/b"});
    EXPECT_EQ(persist.status, 1);
    EXPECT_THAT(persist.output, HasSubstr("This name server does not support persistent connections.\n"));
    EXPECT_EQ(runVorn({"connect", "--persist", "/a", "/b", "c", "d"}).status, 1);
    EXPECT_EQ(runVorn({"disconnect", "/a", "/b", "/c"}).errors,
              "Must have two arguments, a sender port and receiver port\n");
}

TEST_F(Inspection, CheckSendsItselfANumber) {
    const Finished check = runVorn({"check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_THAT(check.errors, HasSubstr("*** Read number 42"));
    EXPECT_THAT(check.errors, HasSubstr("*** VORN seems okay!"));
}

} // namespace
} // namespace vorn::test
