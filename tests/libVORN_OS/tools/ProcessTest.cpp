#include "src/platform/Process.h"

#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::os::impl {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// All that a program writes on its standard output, until it ends.
std::string outputOf(const std::vector<std::string>& words, const std::string& folder = {},
                     const std::vector<std::string>& settings = {}) {
    Pipe pipe;
    EXPECT_TRUE(pipe.open());
    std::unique_ptr<Process> process = Process::start(words, folder, {-1, pipe.writeEnd.get(), -1}, settings);
    EXPECT_NE(process, nullptr);
    pipe.writeEnd.reset();
    std::string text;
    char buffer[256];
    for (ssize_t length; (length = ::read(pipe.readEnd.get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
}

TEST(ProcessCommandLine, SplitsAtBlanksAndKeepsQuotedBlanks) {
    EXPECT_THAT(Process::splitCommandLine("ls  -l\t/tmp "), ElementsAre("ls", "-l", "/tmp"));
    EXPECT_THAT(Process::splitCommandLine("echo \"a b\" c\"d e\"f \"\""), ElementsAre("echo", "a b", "cd ef", ""));
    // Nothing here is for a shell.
    EXPECT_THAT(Process::splitCommandLine("rm; $(x) | y"), ElementsAre("rm;", "$(x)", "|", "y"));
    EXPECT_THAT(Process::splitCommandLine("   "), IsEmpty());
    EXPECT_THAT(Process::splitCommandLine("\"a\\\"b\\\\\" \"x\\ny\""), ElementsAre("a\"b\\", "x\ny"));
}

TEST(ProcessCommandLine, GivesBackExactlyTheWordsItWasJoinedFrom) {
    const std::vector<std::vector<std::string>> cases = {
        {"sh", "-c", "echo \"a b\""},
        {"c\"d", "(g h)", "", "e f\tg", "\"", "\"\"", "\\", "a\\", "\\\"", "C:\\dir\\"},
        {"-e", "007", "1.50", "0x10", "--", "$(x);|", "\xc3\xbc ber", "line\nend\r", "'q'", "\\n"},
        {""},
    };
    for (const std::vector<std::string>& words : cases) {
        const std::string line = Process::joinCommandLine(words);
        EXPECT_EQ(Process::splitCommandLine(line), words) << line;
        EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
    }
    EXPECT_EQ(Process::joinCommandLine({"sleep", "600"}), "sleep 600 ");
}

TEST(ProcessStart, GivesNothingForAProgramThatCannotStart) {
    EXPECT_EQ(Process::start({"/no/such/program"}, {}, {}), nullptr);
    EXPECT_EQ(Process::start({"true"}, "/no/such/folder", {}), nullptr);
    EXPECT_EQ(Process::start({}, {}, {}), nullptr);
}

TEST(ProcessStart, HandsOverOnlyTheThreeStreams) {
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    EXPECT_EQ(outputOf({"sh", "-c", "ls /proc/$$/fd"}), "0\n1\n2\n");
    ::close(leaked);
}

TEST(ProcessStart, RunsInTheFolderAndFindsProgramsOnTheSearchPath) {
    const test::TempFolder folder;
    EXPECT_EQ(outputOf({"pwd"}, folder.path()), folder.path() + "\n");
    EXPECT_EQ(outputOf({"echo", "$HOME", "a b"}), "$HOME a b\n");
}

TEST(ProcessStart, AddsSettingsToTheEnvironmentOrPutsThemInPlace) {
    setenv("PROCESS_TEST_KEPT", "kept", 1);
    setenv("PROCESS_TEST_SET", "old", 1);
    const std::string shown = outputOf({"sh", "-c", "env | grep ^PROCESS_TEST_ | sort"}, {},
                                       {"PROCESS_TEST_SET=new", "PROCESS_TEST_ADDED=a=b"});
    EXPECT_EQ(shown, "PROCESS_TEST_ADDED=a=b\nPROCESS_TEST_KEPT=kept\nPROCESS_TEST_SET=new\n");
}

TEST(ProcessEnd, TerminateEndsAndCollectsTheProgram) {
    // A program that ignores the polite signals, and starts no other that would outlive it.
    std::unique_ptr<Process> process =
        Process::start({"sh", "-c", "trap '' TERM INT HUP; while :; do :; done"}, {}, {});
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->isRunning());
    EXPECT_FALSE(process->waitFor(0.01));
    EXPECT_TRUE(process->terminate());
    EXPECT_FALSE(process->isRunning());
    EXPECT_TRUE(process->terminate());

    std::unique_ptr<Process> quick = Process::start({"true"}, {}, {});
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(quick->waitFor(30));
    EXPECT_FALSE(quick->isRunning());
}

} // namespace
} // namespace vorn::os::impl
