#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

namespace vorn::os::impl {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        number = other.release();
    }
    return *this;
}

int Descriptor::release() { return std::exchange(number, -1); }

void Descriptor::reset() {
    if (number >= 0) {
        ::close(number);
        number = -1;
    }
}

bool Pipe::open() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = Descriptor(ends[0]);
    writeEnd = Descriptor(ends[1]);
    return true;
}

namespace {

// The C library's own declarations of these lack C linkage in some versions.
int openProcessDescriptor(pid_t id) { return static_cast<int>(::syscall(SYS_pidfd_open, id, 0)); }
int signalProcess(int descriptor, int number) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, descriptor, number, nullptr, 0));
}

/// The signals that this process was started to ignore. Read before `main`, ahead of any change of its own.
sigset_t ignoredAtStart() {
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            sigaddset(&ignored, number);
        }
    }
    return ignored;
}

const sigset_t kIgnoredAtStart = ignoredAtStart();

/// What a child starts with: none blocked, the default action for every signal but those that this process was
/// started to ignore, which it ignores too if this process still does, and perhaps a process group of its own.
class SpawnAttributes {
public:
    explicit SpawnAttributes(Process::Group group) {
        posix_spawnattr_init(&attributes);
        sigset_t reset;
        sigfillset(&reset);
        for (int number = 1; number < NSIG; ++number) {
            if (sigismember(&kIgnoredAtStart, number) == 1) {
                sigdelset(&reset, number);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &reset);
        posix_spawnattr_setsigmask(&attributes, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (group == Process::Group::own) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes; }

private:
    posix_spawnattr_t attributes{};
};

/// The steps a child takes before its program runs: its streams, its folder, and closing all else.
class SpawnActions {
public:
    SpawnActions(const Process::Streams& streams, const std::string& folder) {
        posix_spawn_file_actions_init(&actions);
        const std::array<int, 3> sources = {streams.input, streams.output, streams.error};
        for (int target = 0; target < 3; ++target) {
            if (sources[target] >= 0) {
                posix_spawn_file_actions_adddup2(&actions, sources[target], target);
            }
        }
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions; }

private:
    posix_spawn_file_actions_t actions{};
};

/// This process's environment without the variables that `settings` names, and then `settings`.
std::vector<char*> environmentWith(const std::vector<std::string>& settings) {
    const auto isSet = [&settings](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        return std::ranges::any_of(
            settings, [name](std::string_view setting) { return setting.substr(0, setting.find('=')) == name; });
    };
    std::vector<char*> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isSet(*entry)) {
            entries.push_back(*entry);
        }
    }
    for (const std::string& setting : settings) {
        entries.push_back(const_cast<char*>(setting.c_str()));
    }
    entries.push_back(nullptr);
    return entries;
}

} // namespace

std::unique_ptr<Process> Process::start(const std::vector<std::string>& words, const std::string& folder,
                                        const Streams& streams, const std::vector<std::string>& settings, Group group) {
    if (words.empty() || words.front().empty()) {
        return nullptr;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const SpawnActions actions(streams, folder);
    const SpawnAttributes attributes(group);
    std::vector<char*> environment = environmentWith(settings);
    pid_t id = -1;
    // The search path is searched in the child, after it has changed its folder.
    if (posix_spawnp(&id, argv[0], actions.get(), attributes.get(), argv.data(), environment.data()) != 0) {
        return nullptr;
    }
    Descriptor descriptor(openProcessDescriptor(id));
    if (!descriptor.isOpen()) {
        ::kill(group == Group::own ? -id : id, SIGKILL);
        ::waitpid(id, nullptr, 0);
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(id, std::move(descriptor), group));
}

std::vector<std::string> Process::splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char character = line[i];
        if (character == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (quoted && character == '\\' && i + 1 < line.size()) {
            const char escaped = line[++i];
            word += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
        } else if (!quoted && (character == ' ' || character == '\t')) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += character;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::string Process::joinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!word.empty() && word.find_first_of(" \t\n\r\"\\") == std::string::npos) {
            line += word;
        } else {
            line += '"';
            for (const char character : word) {
                if (character == '\n' || character == '\r') {
                    line += character == '\n' ? "\\n" : "\\r";
                } else {
                    if (character == '"' || character == '\\') {
                        line += '\\';
                    }
                    line += character;
                }
            }
            line += '"';
        }
        line += ' ';
    }
    return line;
}

std::string Process::selfProgram() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

Process::~Process() {
    if (!ended) {
        // A program that outlives its record is left running, as it would be by a shell; one that has ended is
        // collected now, so that it leaves no zombie.
        isRunning();
    }
}

bool Process::isRunning() {
    if (ended) {
        return false;
    }
    // What a program that ends by itself leaves running in its group is left alone: a child of it that was about to
    // leave the group, as a daemon does, would otherwise be killed on its way out.
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(descriptor.get()), &info, WEXITED | WNOHANG) != 0) {
        ended = errno != EINTR;
        return !ended;
    }
    ended = info.si_pid != 0;
    return !ended;
}

bool Process::terminate() {
    if (!isRunning()) {
        return true;
    }
    if (signalProcess(descriptor.get(), SIGKILL) != 0 && errno != ESRCH) {
        return false;
    }
    killGroup();
    collect();
    return true;
}

void Process::killGroup() const {
    if (group == Group::own) {
        ::kill(-id, SIGKILL);
    }
}

void Process::collect() {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(descriptor.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    ended = true;
}

bool Process::waitFor(double seconds) {
    pollfd watch{descriptor.get(), POLLIN, 0};
    const int limit = static_cast<int>(std::lround(seconds * 1000));
    while (isRunning()) {
        const int ready = ::poll(&watch, 1, limit);
        if (ready == 0) {
            return !isRunning();
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace vorn::os::impl
