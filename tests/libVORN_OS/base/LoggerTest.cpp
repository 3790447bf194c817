/*
 * Captures what reaches standard error and compares the whole text, prefixes and line ends
 * included. Verbosity is set on a root logger and governs its child too, while messages logged
 * through ACE come out under the prefix vorn on each kind of thread tried. A failed assertion
 * prints its line and ends the process.
 */
#include <vorn/os/impl/Logger.h>

#include "support/Capture.h"

#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <ace/Log_Msg.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <thread>

namespace vorn::os::impl {
namespace {

using test::stderrOf;

TEST(Logger, VerbosityDecidesWhatIsShownAndWhatIsBuilt) {
    Logger root("root");
    const Logger child("port", &root);
    int built = 0;
    const auto logAll = [&] {
        VORN_DEBUG(child, "debug ", ++built);
        child.info("info ", 1);
        root.error("error");
    };

    EXPECT_EQ(stderrOf(logAll), "root: port: info 1\nroot: error\n");
    root.setVerbosity(-1);
    EXPECT_EQ(stderrOf(logAll), "");
    // The debug line must read 1 here: had the two quieter rounds evaluated the macro's arguments,
    // built would already be 2 and the line would read 3.
    root.setVerbosity(1);
    EXPECT_THAT(stderrOf(logAll),
                testing::MatchesRegex("root\\([0-9a-f]{4,}\\): port: debug 1\nroot: port: info 1\nroot: error\n"));
}

TEST(Logger, TakesOverTheLibrarysLogOnEveryThread) {
    struct Complainer : Runnable {
        void run() override {
            ACE_LOG_MSG->log(LM_DEBUG, "hidden");
            ACE_LOG_MSG->log(LM_ERROR, "trouble");
            // A message with its own line end is still one line.
            ACE_LOG_MSG->log(LM_ERROR, "%s\n", "more");
        }
    } complainer;
    EXPECT_EQ(stderrOf([&] { complainer.run(); }), "vorn: trouble\nvorn: more\n");
    ThreadImpl thread(&complainer);
    const auto runOnLibraryThread = [&] {
        // Joining inside the captured call makes sure that the thread has written everything
        // before the capture ends.
        thread.start();
        thread.join();
    };
    EXPECT_EQ(stderrOf(runOnLibraryThread), "vorn: trouble\nvorn: more\n");
    // A thread that the library did not start has no per-thread set-up of ACE's log at all.
    EXPECT_EQ(stderrOf([&] { std::thread([&] { complainer.run(); }).join(); }), "vorn: trouble\nvorn: more\n");
}

TEST(Assertion, PrintsTheConditionAndExits) {
    const auto fail = [] {
        dup2(STDERR_FILENO, STDOUT_FILENO); // Only standard error is matched.
        assertion(true);
        assertion(false);
    };
    EXPECT_EXIT(fail(), testing::ExitedWithCode(1), "^Assertion failure .*:[0-9]+  !\\(shouldBeTrue\\)\n$");
}

} // namespace
} // namespace vorn::os::impl
