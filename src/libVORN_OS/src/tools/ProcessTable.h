#pragma once

#include "src/platform/Process.h"

#include <vorn/os/Bottle.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::os::impl {

/// A program that the process runner started, under the tag by which its clients know it. Any thread may call it.
class VornRunProcInfo {
public:
    VornRunProcInfo(std::string commandLine, std::string tag, std::string serverPortName,
                    std::unique_ptr<Process> process);
    virtual ~VornRunProcInfo() = default;
    VornRunProcInfo(const VornRunProcInfo&) = delete;
    VornRunProcInfo& operator=(const VornRunProcInfo&) = delete;

    bool matchesTag(std::string_view text) const { return tag == text; }
    /// Ends the program, whatever the signal number asks for. False when it could not be ended.
    virtual bool terminate(int signalNumber);
    /// Lets go of the program, which has ended.
    virtual void cleanUp();
    bool isRunning();

    int getId() const { return id; }
    const std::string& getTag() const { return tag; }
    const std::string& getCommandLine() const { return commandLine; }
    const std::string& getServerPortName() const { return serverPortName; }
    /// Becomes readable when the program ends; -1 once it has been let go.
    int getDescriptor();

protected:
    /// Guards `process`, and whatever a subclass adds to it.
    std::mutex mutex;
    std::unique_ptr<Process> process;

private:
    const std::string commandLine;
    const std::string tag;
    const std::string serverPortName;
    const int id;
};

class ProcessTable;
class ProcessWatcher;

/// A program whose standard streams are relayed over the network to a console, which this runner or another one
/// shows: a "read" relay feeds its input, a "write" relay carries its output.
class VornRunCmdWithStdioInfo final : public VornRunProcInfo {
public:
    struct Relays {
        std::unique_ptr<Process> input;
        std::unique_ptr<Process> output;
    };

    VornRunCmdWithStdioInfo(std::string commandLine, std::string tag, std::string serverPortName,
                            std::unique_ptr<Process> process, std::string consoleServer, ProcessTable& consoleTable,
                            Relays relays);

    /// Lets the output relay pass on what the program wrote, stops the relays and closes the console.
    void cleanUp() override;
    void closeConsole();

private:
    const std::string consoleServer;
    ProcessTable& consoleTable;
    Relays relays;
};

/// The programs of one kind that the runner has started. Entries of programs that have ended are removed by the
/// watcher. Any thread may call it.
class ProcessTable {
public:
    static constexpr std::size_t kCapacity = 1024;

    using Entry = std::shared_ptr<VornRunProcInfo>;

    /// The watcher that each new entry is handed to; none by default.
    void setWatcher(ProcessWatcher& newWatcher) { watcher = &newWatcher; }
    /// Gives false when the table is full, and then keeps nothing.
    bool add(Entry entry);
    /// Ends the first running program with the tag. False when there is none, or it could not be ended.
    bool signalTag(std::string_view tag, int signalNumber);
    /// Ends the running program with the process id. False when there is none, or it could not be ended.
    bool signalId(int id, int signalNumber);
    void signalAll(int signalNumber);
    /// The first entry with the tag decides.
    bool isTagRunning(std::string_view tag);
    /// ((pid N) (tag T) (cmd C) (status running|zombie)) for each entry.
    Bottle describe();
    std::size_t size();

    /// Removes the entries of programs that have ended, lets go of them, and adds the descriptors of the others.
    void collectHandles(std::vector<int>& descriptors);

private:
    bool signalFirst(const std::function<bool(const Entry&)>& matches, int signalNumber);

    std::mutex mutex;
    std::vector<Entry> entries;
    ProcessWatcher* watcher = nullptr;
};

/// The thread that notices when a started program ends, and has its entry removed. It runs while any table holds an
/// entry. Any thread may call it.
class ProcessWatcher {
public:
    ProcessWatcher(ProcessTable& commands, ProcessTable& consoles);
    ~ProcessWatcher();
    ProcessWatcher(const ProcessWatcher&) = delete;
    ProcessWatcher& operator=(const ProcessWatcher&) = delete;

    /// Has a table's new entry waited for, starting the thread when none runs.
    void notify();
    /// Ends the thread; the next `notify` starts it again.
    void stop();

private:
    void watch();
    bool mayEnd();
    void wake();

    ProcessTable& commands;
    ProcessTable& consoles;
    Descriptor wakeUp;
    std::mutex mutex;
    std::thread thread;
    bool running = false;
    bool stopping = false;
};

/// The tables of the process runner, and its watcher.
ProcessTable& commandTable();
ProcessTable& consoleTable();
ProcessWatcher& processWatcher();

} // namespace vorn::os::impl
