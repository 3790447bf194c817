#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

/// How a `ChildProcess` differs from the test that starts it.
struct ChildOptions {
    /// Variables to add or replace.
    std::map<std::string, std::string> environment = {};
    /// The working folder; empty for the test's own.
    std::string folder = {};
};

/// A running program whose output is kept. Every wait gives up after `kDeadline`. For one thread.
///
/// The program and the rest of its process group are killed when this is destroyed. The program is also killed when the
/// thread that started it ends, so that a test that crashes leaves nothing behind.
class ChildProcess {
public:
    /// The first word is the program, which is looked for in PATH. One that cannot be run exits with 127.
    explicit ChildProcess(std::vector<std::string> command, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child; }
    bool isRunning() const { return !status(); }
    void signal(int number) const;

    /// Feeds the standard input.
    bool write(std::string_view text);
    void closeInput();

    /// All that the program has written so far to its standard output, or to its standard error.
    std::string output() const;
    std::string errors() const;

    /// Waits until the text has appeared that many times. Gives false as soon as the program has ended without it.
    [[nodiscard]] bool waitForOutput(std::string_view text, int times = 1) const;
    [[nodiscard]] bool waitForErrors(std::string_view text, int times = 1) const;

    /// The exit status, or 128 plus the signal that ended the program; nothing when it is still running at the
    /// deadline.
    std::optional<int> wait() const;

private:
    std::optional<int> status() const;
    bool waitForText(int file, std::string_view text, int times) const;

    pid_t child = -1;
    /// The reading end stays open here too, so that feeding a program that has ended raises no SIGPIPE.
    int input[2] = {-1, -1};
    int outputFile;
    int errorFile;
};

/// What a program left behind.
struct Finished {
    std::optional<int> status;
    std::string output;
    std::string errors;
};

/// Runs a program to its end, with an empty standard input.
Finished runProgram(std::vector<std::string> command, const ChildOptions& options = {});

} // namespace vorn::test
