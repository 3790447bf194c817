#include "src/tools/ProcessTable.h"

#include "support/Capture.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

namespace vorn::os::impl {
namespace {

std::shared_ptr<VornRunProcInfo> entry(const std::string& tag, const std::vector<std::string>& words) {
    return std::make_shared<VornRunProcInfo>("cmd", tag, "/server", Process::start(words, {}, {}));
}

std::shared_ptr<VornRunProcInfo> sleeper(const std::string& tag) { return entry(tag, {"sleep", "600"}); }

std::shared_ptr<VornRunProcInfo> finished(const std::string& tag) {
    auto done = entry(tag, {"true"});
    EXPECT_TRUE(test::eventually([&done] { return !done->isRunning(); }));
    return done;
}

TEST(ProcessTable, RefusesTheEntryAfterItsCapacity) {
    ProcessTable table;
    ProcessTable other;
    for (std::size_t i = 0; i < ProcessTable::kCapacity; ++i) {
        ASSERT_TRUE(table.add(std::make_shared<VornRunProcInfo>("cmd", "t", "/s", nullptr)));
    }
    EXPECT_EQ(test::stderrOf(
                  [&table] { EXPECT_FALSE(table.add(std::make_shared<VornRunProcInfo>("cmd", "t", "/s", nullptr))); }),
              "ERROR: maximum process limit reached\n");
    EXPECT_EQ(table.size(), ProcessTable::kCapacity);
    EXPECT_TRUE(other.add(std::make_shared<VornRunProcInfo>("cmd", "t", "/s", nullptr)));
}

TEST(ProcessTable, TheFirstRunningEntryWithTheTagIsSignalled) {
    ProcessTable table;
    const auto first = finished("same");
    const auto second = sleeper("same");
    table.add(first);
    table.add(second);
    EXPECT_FALSE(table.isTagRunning("same")) << "the first entry with the tag decides";
    EXPECT_FALSE(table.signalTag("other", 15));
    EXPECT_TRUE(table.signalTag("same", 9));
    EXPECT_FALSE(second->isRunning());
    EXPECT_FALSE(table.signalTag("same", 15));
}

TEST(ProcessTable, DescribesEntriesAndCollectsThoseThatEnded) {
    ProcessTable table;
    EXPECT_EQ(table.describe().size(), 0);
    const auto running = sleeper("run");
    const auto done = finished("done");
    table.add(running);
    table.add(done);
    EXPECT_EQ(table.describe().toString(),
              "((pid " + std::to_string(running->getId()) + ") (tag run) (cmd cmd) (status running)) ((pid " +
                  std::to_string(done->getId()) + ") (tag done) (cmd cmd) (status zombie))");

    std::vector<int> descriptors;
    EXPECT_EQ(test::stdoutOf([&] { table.collectHandles(descriptors); }),
              "CLEAN-UP " + std::to_string(done->getId()) + "\n");
    EXPECT_EQ(descriptors, std::vector<int>{running->getDescriptor()});
    EXPECT_EQ(table.size(), 1);
    table.signalAll(15);
    EXPECT_FALSE(running->isRunning());
}

TEST(ProcessWatcher, RemovesEntriesAsTheirProgramsEnd) {
    ProcessTable commands;
    ProcessTable consoles;
    ProcessWatcher watcher(commands, consoles);
    test::stdoutOf([&] {
        const auto first = sleeper("a");
        commands.add(first);
        consoles.add(sleeper("b"));
        EXPECT_TRUE(commands.signalTag("a", 15));
        EXPECT_TRUE(test::eventually([&commands] { return commands.size() == 0; }));
        EXPECT_EQ(consoles.size(), 1);
        consoles.signalAll(15);
        EXPECT_TRUE(test::eventually([&consoles] { return consoles.size() == 0; }));
        // Once idle, the next entry starts it again.
        commands.add(finished("c"));
        EXPECT_TRUE(test::eventually([&commands] { return commands.size() == 0; }));
        commands.add(sleeper("d"));
        watcher.stop();
        commands.signalAll(15);
    });
}

TEST(ProcessTable, SignallingIsSafeWhileTheEntryIsRemoved) {
    ProcessTable commands;
    ProcessTable consoles;
    ProcessWatcher watcher(commands, consoles);
    test::stdoutOf([&] {
        for (int i = 0; i < 20; ++i) {
            commands.add(entry("short", {"sleep", "0.001"}));
            commands.signalTag("short", 15);
        }
        EXPECT_TRUE(test::eventually([&commands] { return commands.size() == 0; }));
    });
}

} // namespace
} // namespace vorn::os::impl
