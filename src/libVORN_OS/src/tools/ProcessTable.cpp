#include "ProcessTable.h"

#include <vorn/os/Bottle.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace vorn::os::impl {

using Lock = std::lock_guard<std::mutex>;

VornRunProcInfo::VornRunProcInfo(std::string commandLine, std::string tag, std::string serverPortName,
                                 std::unique_ptr<Process> process)
    : process(std::move(process)),
      commandLine(std::move(commandLine)),
      tag(std::move(tag)),
      serverPortName(std::move(serverPortName)),
      id(this->process != nullptr ? this->process->getId() : 0) {}

bool VornRunProcInfo::terminate(int /*signalNumber*/) {
    const Lock lock(mutex);
    return process == nullptr || process->terminate();
}

void VornRunProcInfo::cleanUp() {
    const Lock lock(mutex);
    process.reset();
}

bool VornRunProcInfo::isRunning() {
    const Lock lock(mutex);
    return process != nullptr && process->isRunning();
}

int VornRunProcInfo::getDescriptor() {
    const Lock lock(mutex);
    return process != nullptr ? process->getDescriptor() : -1;
}

bool ProcessTable::add(Entry entry) {
    {
        const Lock lock(mutex);
        if (entries.size() >= kCapacity) {
            std::fprintf(stderr, "ERROR: maximum process limit reached\n");
            return false;
        }
        entries.push_back(std::move(entry));
    }
    if (watcher != nullptr) {
        watcher->notify();
    }
    return true;
}

bool ProcessTable::signalTag(std::string_view tag, int signalNumber) {
    return signalFirst([tag](const Entry& candidate) { return candidate->matchesTag(tag); }, signalNumber);
}

bool ProcessTable::signalId(int id, int signalNumber) {
    return signalFirst([id](const Entry& candidate) { return candidate->getId() == id; }, signalNumber);
}

bool ProcessTable::signalFirst(const std::function<bool(const Entry&)>& matches, int signalNumber) {
    Entry found;
    {
        const Lock lock(mutex);
        const auto entry = std::ranges::find_if(
            entries, [&matches](const Entry& candidate) { return matches(candidate) && candidate->isRunning(); });
        if (entry == entries.end()) {
            return false;
        }
        found = *entry;
    }
    // The watcher may remove the entry meanwhile; the shared pointer keeps it alive.
    return found->terminate(signalNumber);
}

void ProcessTable::signalAll(int signalNumber) {
    std::vector<Entry> running;
    {
        const Lock lock(mutex);
        std::ranges::copy_if(entries, std::back_inserter(running),
                             [](const Entry& entry) { return entry->isRunning(); });
    }
    for (const Entry& entry : running) {
        entry->terminate(signalNumber);
    }
}

bool ProcessTable::isTagRunning(std::string_view tag) {
    const Lock lock(mutex);
    const auto entry =
        std::ranges::find_if(entries, [tag](const Entry& candidate) { return candidate->matchesTag(tag); });
    return entry != entries.end() && (*entry)->isRunning();
}

Bottle ProcessTable::describe() {
    const Lock lock(mutex);
    Bottle reply;
    for (const Entry& entry : entries) {
        Bottle& description = reply.addList();
        const auto field = [&description](const char* key) -> Bottle& {
            Bottle& pair = description.addList();
            pair.addString(key);
            return pair;
        };
        field("pid").addInt(entry->getId());
        field("tag").addString(entry->getTag());
        field("cmd").addString(entry->getCommandLine());
        field("status").addString(entry->isRunning() ? "running" : "zombie");
    }
    return reply;
}

std::size_t ProcessTable::size() {
    const Lock lock(mutex);
    return entries.size();
}

void ProcessTable::collectHandles(std::vector<int>& descriptors) {
    std::vector<Entry> ended;
    {
        const Lock lock(mutex);
        std::erase_if(entries, [&ended](const Entry& entry) {
            if (entry->isRunning()) {
                return false;
            }
            ended.push_back(entry);
            return true;
        });
        for (const Entry& entry : entries) {
            descriptors.push_back(entry->getDescriptor());
        }
    }
    // Closing a console may take a while, and must not hold up the table.
    for (const Entry& entry : ended) {
        std::printf("CLEAN-UP %d\n", entry->getId());
        std::fflush(stdout);
        entry->cleanUp();
    }
}

ProcessWatcher::ProcessWatcher(ProcessTable& commands, ProcessTable& consoles)
    : commands(commands), consoles(consoles), wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    commands.setWatcher(*this);
    consoles.setWatcher(*this);
}

ProcessWatcher::~ProcessWatcher() { stop(); }

void ProcessWatcher::notify() {
    const Lock lock(mutex);
    if (running) {
        wake();
        return;
    }
    if (thread.joinable()) {
        thread.join();
    }
    running = true;
    stopping = false;
    thread = std::thread([this] { watch(); });
}

void ProcessWatcher::stop() {
    std::thread ending;
    {
        const Lock lock(mutex);
        stopping = true;
        wake();
        ending = std::move(thread);
    }
    if (ending.joinable()) {
        ending.join();
    }
    const Lock lock(mutex);
    running = false;
}

void ProcessWatcher::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp.get(), &one, sizeof one);
}

bool ProcessWatcher::mayEnd() {
    const Lock lock(mutex);
    if (stopping || (commands.size() == 0 && consoles.size() == 0)) {
        running = false;
        return true;
    }
    return false;
}

void ProcessWatcher::watch() {
    std::vector<int> descriptors;
    std::vector<pollfd> watched;
    while (true) {
        descriptors.clear();
        commands.collectHandles(descriptors);
        consoles.collectHandles(descriptors);
        if (mayEnd()) {
            return;
        }
        watched.assign(1, pollfd{wakeUp.get(), POLLIN, 0});
        for (const int descriptor : descriptors) {
            watched.push_back(pollfd{descriptor, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            const Lock lock(mutex);
            running = false;
            return;
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wakeUp.get(), &count, sizeof count);
    }
}

ProcessTable& commandTable() {
    static ProcessTable table;
    return table;
}

ProcessTable& consoleTable() {
    static ProcessTable table;
    return table;
}

ProcessWatcher& processWatcher() {
    static ProcessWatcher watcher(commandTable(), consoleTable());
    return watcher;
}

} // namespace vorn::os::impl
