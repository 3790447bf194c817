/*
 * Starts a program with `fork` and `execvpe` in a process group of its own, feeds it through a
 * pipe and collects what it prints in two files in memory. The constructor does the whole set-up;
 * after it, the methods read the capture files from their start and ask the kernel, through
 * `status()`, whether the child still runs. The waits poll these two with `eventually`. The child
 * stays unreaped until the destructor, which keeps its number valid for `signal` and the last
 * kill.
 */
#include "ChildProcess.h"

#include "Waiting.h"

#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/Text.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <utility>

namespace vorn::test {
namespace {

constexpr int kCannotRun = 127;
constexpr int kSignalStatus = 128;

/// Unlike a pipe, a file in memory never makes its writer wait.
int makeCaptureFile() {
    // The flag closes this descriptor on exec, but the copies that `dup2` makes do not carry it.
    // Appending puts every write at the end, wherever the shared offset stands.
    const int file = memfd_create("capture", MFD_CLOEXEC);
    VORN_ASSERT(file >= 0 && fcntl(file, F_SETFL, O_APPEND) == 0);
    return file;
}

std::string contentOf(int file) {
    struct stat info {};
    fstat(file, &info);
    std::string text(info.st_size, '\0');
    // The child may still be writing, so this holds at most what was there when the size was
    // taken. A failed read counts as 0 bytes and gives an empty string.
    text.resize(std::max<ssize_t>(pread(file, text.data(), text.size(), 0), 0));
    return text;
}

// Counts matches that do not overlap: "aa" is found once in "aaa", since the search goes on with
// the last "a".
bool appears(std::string_view text, int times, std::string_view content) {
    for (; times > 0; --times) {
        const std::size_t at = content.find(text);
        if (at == std::string_view::npos) {
            return false;
        }
        content.remove_prefix(at + text.size());
    }
    return true;
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // An inherited variable that is to change is left out here, so that its name does not end
        // up in the list twice.
        if (!changes.contains(std::string(text.substr(0, text.find('='))))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        entries.push_back(os::impl::concat(name, '=', value));
    }
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& words) {
    // The extra element stays null and ends the list, as exec requires. The pointers hold only as
    // long as `words` is left unchanged.
    std::vector<char*> pointers(words.size() + 1);
    std::ranges::transform(words, pointers.begin(), [](std::string& word) { return word.data(); });
    return pointers;
}

/// Undoes what the test, or whatever started it in the background, has blocked or ignored.
void restoreSignals() {
    // A signal mask and ignored signals both outlive exec, so the program would inherit them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int number : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP}) {
        std::signal(number, SIG_DFL);
    }
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> command, const ChildOptions& options)
    : outputFile(makeCaptureFile()), errorFile(makeCaptureFile()) {
    // Without O_CLOEXEC the program would hold a writing end of its own input and never see it
    // end. O_NONBLOCK keeps a full pipe from stalling `write` past the deadline.
    VORN_ASSERT(pipe2(input, O_CLOEXEC) == 0 && fcntl(input[1], F_SETFL, O_NONBLOCK) == 0);
    // Nothing may be allocated after the fork.
    std::vector<std::string> environment = environmentWith(options.environment);
    const std::vector<char*> arguments = pointersTo(command);
    const std::vector<char*> variables = pointersTo(environment);
    const pid_t parent = getpid();

    child = fork();
    VORN_ASSERT(child >= 0);
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        restoreSignals();
        dup2(input[0], STDIN_FILENO);
        dup2(outputFile, STDOUT_FILENO);
        dup2(errorFile, STDERR_FILENO);
        // If the parent died before `prctl` took effect, no death signal will come; the changed
        // parent number reveals that.
        if (getppid() == parent && (options.folder.empty() || chdir(options.folder.c_str()) == 0)) {
            execvpe(arguments[0], arguments.data(), variables.data());
        }
        // Unlike `exit`, this neither runs the test's exit handlers nor flushes its copied output
        // buffers.
        _exit(kCannotRun);
    }
    // Both sides set the group, so it exists whichever of them runs first.
    setpgid(child, child);
}

ChildProcess::~ChildProcess() {
    kill(-child, SIGKILL);
    // Reaches the program even if it has moved to another group. Both kills come before `waitpid`,
    // which frees the number.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    closeInput();
    for (const int file : {input[0], outputFile, errorFile}) {
        close(file);
    }
}

void ChildProcess::signal(int number) const { kill(child, number); }

bool ChildProcess::write(std::string_view text) {
    const bool settled = eventually([&] {
        // Takes off what the pipe accepted; a full pipe takes off nothing and is tried again.
        text.remove_prefix(std::max<ssize_t>(::write(input[1], text.data(), text.size()), 0));
        return text.empty() || !isRunning();
    });
    return settled && text.empty();
}

void ChildProcess::closeInput() {
    if (input[1] >= 0) {
        close(std::exchange(input[1], -1));
    }
}

std::string ChildProcess::output() const { return contentOf(outputFile); }
std::string ChildProcess::errors() const { return contentOf(errorFile); }

bool ChildProcess::waitForOutput(std::string_view text, int times) const {
    return waitForText(outputFile, text, times);
}

bool ChildProcess::waitForErrors(std::string_view text, int times) const { return waitForText(errorFile, text, times); }

bool ChildProcess::waitForText(int file, std::string_view text, int times) const {
    const auto hasAppeared = [&] { return appears(text, times, contentOf(file)); };
    // The text is looked for once more after the wait, which catches what the program printed just
    // before it ended.
    return eventually([&] { return !isRunning() || hasAppeared(); }) && hasAppeared();
}

std::optional<int> ChildProcess::wait() const {
    return eventually([this] { return !isRunning(); }) ? status() : std::nullopt;
}

std::optional<int> ChildProcess::status() const {
    // The process is reaped only by the destructor, so that its number cannot pass to another until then.
    siginfo_t info{};
    // With WNOHANG a running child also gives 0, but leaves `si_pid` at zero.
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    // An exit with 3 gives 3; a death by SIGKILL, which is 9, gives 137.
    return info.si_code == CLD_EXITED ? info.si_status : kSignalStatus + info.si_status;
}

Finished runProgram(std::vector<std::string> command, const ChildOptions& options) {
    ChildProcess program(std::move(command), options);
    program.closeInput();
    // Braces evaluate from left to right, so the output is read after the wait.
    return {program.wait(), program.output(), program.errors()};
}

} // namespace vorn::test
