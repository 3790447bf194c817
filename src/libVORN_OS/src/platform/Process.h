#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::os::impl {

/// A descriptor that closes with its owner. A plain value that only moves.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int number) : number(number) {}
    Descriptor(Descriptor&& other) noexcept : number(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor() { reset(); }

    int get() const { return number; }
    bool isOpen() const { return number >= 0; }
    int release();
    void reset();

private:
    int number = -1;
};

/// The two ends of a pipe. Neither is inherited by a program unless it is handed over as one of its streams.
struct Pipe {
    /// Gives false when the system has no descriptors left.
    bool open();

    Descriptor readEnd;
    Descriptor writeEnd;
};

/// A program that this process started. It is known by a descriptor that stays valid after the program has ended,
/// so that no other process can ever be signalled in its place. For one thread at a time.
///
/// A program leads a process group of its own, unless it is started to share this process's. When it is ended, its
/// group is ended with it, whatever it started in turn: a pipeline, or a child that ignores the signals it was sent.
/// The group is signalled only until the program has been collected, for until then no other group can have its
/// number; so what a program that ended by itself left running is not reached, nor what it took out of its group, as
/// a daemon does. A program in a group of its own that reads the terminal of this process is stopped by the terminal
/// (SIGTTIN).
///
/// A signal that this process was started to ignore, as under `nohup`, and still ignores, is ignored by its programs
/// too; every other signal has its default action in them.
class Process {
public:
    /// The program's standard streams; -1 leaves it this process's own. It inherits nothing else.
    struct Streams {
        int input = -1;
        int output = -1;
        int error = -1;
    };

    /// Whether the program leads a process group of its own, or stays in this process's, as one that reads this
    /// process's terminal must.
    enum class Group { own, shared };

    /// Starts the program that the first word names, looked for on the search path unless it holds a slash, with the
    /// other words as its arguments. An empty folder leaves the current one. The program's environment is this
    /// process's, with each "NAME=value" of `settings` added or put in place. Gives null when it cannot be started.
    static std::unique_ptr<Process> start(const std::vector<std::string>& words, const std::string& folder,
                                          const Streams& streams, const std::vector<std::string>& settings = {},
                                          Group group = Group::own);

    /// Splits a command line at blanks and tabs; a pair of double quotes holds blanks in a word, and inside them a
    /// backslash makes the next byte part of the word (n and r stand for a line end). No shell sees it.
    static std::vector<std::string> splitCommandLine(std::string_view line);
    /// The command line that `splitCommandLine` splits into exactly these words: each followed by a blank, and quoted
    /// when it is empty or holds a blank, a line end, a quote or a backslash.
    static std::string joinCommandLine(const std::vector<std::string>& words);
    /// The path of the program that this process runs.
    static std::string selfProgram();

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t getId() const { return id; }
    /// Becomes readable when the program ends.
    int getDescriptor() const { return descriptor.get(); }

    /// Collects the program once it has ended.
    bool isRunning();
    /// Ends the program and its group, whatever they are doing, and collects the program. True when it has ended.
    bool terminate();
    /// Collects the program once it has ended by itself; false when it is still running at the deadline.
    bool waitFor(double seconds);

private:
    Process(pid_t id, Descriptor descriptor, Group group) : id(id), descriptor(std::move(descriptor)), group(group) {}

    /// Kills the program's group. Only for a program that has not been collected.
    void killGroup() const;
    /// Waits until the program has ended, and collects it.
    void collect();

    pid_t id;
    Descriptor descriptor;
    Group group;
    bool ended = false;
};

} // namespace vorn::os::impl
