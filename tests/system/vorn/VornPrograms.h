#pragma once

#include "support/ChildProcess.h"

#include <gmock/gmock.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

/// The words of a `vorn` command line.
inline std::vector<std::string> vorn(std::initializer_list<std::string> words) {
    std::vector<std::string> command = {VORN_PROGRAM};
    command.insert(command.end(), words);
    return command;
}

/// Runs `vorn` to its end, with the text as its standard input.
inline Finished runVorn(std::initializer_list<std::string> words, std::string_view input = {},
                        const ChildOptions& options = {}) {
    ChildProcess child(vorn(words), options);
    child.write(input);
    child.closeInput();
    const std::optional<int> status = child.wait();
    return {status, child.output(), child.errors()};
}

/// A test that has a name server of its own, on the default port.
class WithNameServer : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ChildProcess>(vorn({"server"}));
        ASSERT_TRUE(server->waitForOutput("Name server can be browsed at http://127.0.0.1:10000/\n"))
            << server->errors();
    }

    /// Starts a `vorn` command that runs beside the test.
    ChildProcess& start(std::initializer_list<std::string> words, const ChildOptions& options = {}) {
        return *started.emplace_back(std::make_unique<ChildProcess>(vorn(words), options));
    }

    /// Waits until the port answers.
    static void waitFor(const std::string& port) { ASSERT_EQ(runVorn({"wait", port}).status, 0) << port; }

    std::unique_ptr<ChildProcess> server;
    std::vector<std::unique_ptr<ChildProcess>> started;
};

} // namespace vorn::test
