#include "ProcessRunner.h"

#include "ProcessRunnerParts.h"
#include "ProcessTable.h"

#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/Time.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace vorn::os::impl {

namespace {

using ProcessRunner::kRelayPatience;
using ProcessRunner::kTerminateSignal;
using ProcessRunner::textOf;

/// How often the relays' ports are looked for while they appear.
constexpr double kRelayPoll = 0.1;
/// How long the output relay may take to pass on what a program wrote before it ended.
constexpr double kDrainPatience = 5;
/// How often a console's server is asked to take a "killstdio" request, a second apart.
constexpr int kConsoleAttempts = 20;

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += line.empty() ? "" : " ";
        line += word;
    }
    return line;
}

/// Where a folder's program is tried first, and then the program that the search path finds.
std::unique_ptr<Process> startIn(const std::string& line, const Searchable& request, const Process::Streams& streams) {
    std::vector<std::string> words = Process::splitCommandLine(line);
    if (words.empty()) {
        return nullptr;
    }
    if (!request.check("workdir")) {
        return Process::start(words, {}, streams);
    }
    const std::string folder = textOf(request.find("workdir"));
    std::vector<std::string> inFolder = words;
    inFolder[0] = folder + "/" + words[0];
    if (std::unique_ptr<Process> process = Process::start(inFolder, folder, streams); process != nullptr) {
        return process;
    }
    return Process::start(words, folder, streams);
}

/// A terminal emulator to show a console in, when there is a display.
std::string findTerminal() {
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0') {
        return {};
    }
    const char* path = std::getenv("PATH");
    for (const std::string_view program : {"x-terminal-emulator", "xterm"}) {
        std::string_view folders = path != nullptr ? path : "";
        while (!folders.empty()) {
            const std::size_t colon = folders.find(':');
            std::string candidate = std::string(folders.substr(0, colon)) + "/" + std::string(program);
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        }
    }
    return {};
}

std::string relayName(const std::string& tag, std::string_view role) { return "/" + tag + "/" + std::string(role); }

/// Asks both relays' ports to connect, until both have once succeeded.
bool connectRelays(const std::string& tag) {
    bool output = false;
    bool input = false;
    for (double waited = 0; waited < kRelayPatience && !(output && input); waited += kRelayPoll) {
        Time::delay(kRelayPoll);
        output = output || Network::connect(relayName(tag, "stdout"), relayName(tag, "user/stdout"), nullptr, true);
        input = input || Network::connect(relayName(tag, "user/stdin"), relayName(tag, "stdin"), nullptr, true);
    }
    return output && input;
}

void endRelays(VornRunCmdWithStdioInfo::Relays& relays) {
    for (std::unique_ptr<Process>* relay : {&relays.input, &relays.output}) {
        if (*relay != nullptr) {
            (*relay)->terminate();
            relay->reset();
        }
    }
}

/// Adds the entry of a program that has started, and gives its process id. A program that no table holds could never be
/// stopped by a client, so one that the table refuses is ended at once, and gives -1.
int record(ProcessTable& table, const std::shared_ptr<VornRunProcInfo>& entry) {
    if (!table.add(entry)) {
        entry->terminate(kTerminateSignal);
        entry->cleanUp();
        return -1;
    }
    return entry->getId();
}

} // namespace

VornRunCmdWithStdioInfo::VornRunCmdWithStdioInfo(std::string commandLine, std::string tag, std::string serverPortName,
                                                 std::unique_ptr<Process> process, std::string consoleServer,
                                                 ProcessTable& consoleTable, Relays relays)
    : VornRunProcInfo(std::move(commandLine), std::move(tag), std::move(serverPortName), std::move(process)),
      consoleServer(std::move(consoleServer)),
      consoleTable(consoleTable),
      relays(std::move(relays)) {}

void VornRunCmdWithStdioInfo::cleanUp() {
    {
        const std::lock_guard lock(mutex);
        process.reset();
        // The program was the output relay's only other writer: the relay reads to the end of what it wrote, passes
        // it on and ends by itself.
        if (relays.output != nullptr && !relays.output->waitFor(kDrainPatience)) {
            relays.output->terminate();
        }
        endRelays(relays);
    }
    closeConsole();
}

void VornRunCmdWithStdioInfo::closeConsole() {
    if (getServerPortName() == consoleServer) {
        consoleTable.signalTag(getTag(), kTerminateSignal);
        return;
    }
    Bottle message;
    Bottle& request = message.addList();
    request.addString("killstdio");
    request.addString(getTag());
    Port port;
    if (!port.open("...")) {
        return;
    }
    const std::string name = port.where().getName();
    for (int attempt = 0; attempt < kConsoleAttempts; ++attempt) {
        if (Network::connect(name, consoleServer, nullptr, true)) {
            port.write(message);
            Network::disconnect(name, consoleServer, true);
            break;
        }
        Time::delay(1);
    }
    port.close();
}

namespace ProcessRunner {

int startCommand(const Searchable& request) {
    const std::string tag = textOf(request.find("as"));
    const std::string line = commandLineOf(request);
    std::printf("\nSTARTING: %s\n\n", line.c_str());
    std::fflush(stdout);
    std::unique_ptr<Process> process = startIn(line, request, {});
    if (process == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork cmd\n");
        return -1;
    }
    std::fprintf(stderr, "executed\n");
    return record(commandTable(), std::make_shared<VornRunProcInfo>(line, tag, serverPortName(), std::move(process)));
}

int openConsole(const Searchable& request) {
    const std::string tag = textOf(request.find("as"));
    if (!isValidTag(tag)) {
        std::fprintf(stderr, "ERROR: bad tag\n");
        return -1;
    }
    std::vector<std::string> words = {Process::selfProgram(), "readwrite", relayName(tag, "user/stdout"),
                                      relayName(tag, "user/stdin")};
    if (const std::string terminal = findTerminal(); !terminal.empty()) {
        words.insert(words.begin(), {terminal, "-e"});
    }
    // A console without a window reads the server's terminal, which only the terminal's own process group may.
    std::unique_ptr<Process> process =
        Process::start(words, {}, {}, {std::string(ProcessRunner::kConsoleSetting) + "=1"}, Process::Group::shared);
    if (process == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork stdio\n");
        return -1;
    }
    return record(consoleTable(),
                  std::make_shared<VornRunProcInfo>(joined(words), tag, serverPortName(), std::move(process)));
}

int startCommandWithRelay(const Searchable& request) {
    const std::string tag = textOf(request.find("as"));
    if (!isValidTag(tag)) {
        std::fprintf(stderr, "ERROR: bad tag\n");
        return -1;
    }
    // Each end is closed here once its program holds it, so that a relay or the program sees the end of its input
    // when the other side ends, and no descriptor stays behind.
    Pipe inputPipe;
    Pipe outputPipe;
    if (!inputPipe.open() || !outputPipe.open()) {
        std::fprintf(stderr, "ERROR: can't make pipes\n");
        return -1;
    }
    const std::string self = Process::selfProgram();
    VornRunCmdWithStdioInfo::Relays relays;
    relays.output =
        Process::start({self, "write", relayName(tag, "stdout"), "verbatim"}, {}, {outputPipe.readEnd.get(), -1, -1});
    outputPipe.readEnd.reset();
    if (relays.output == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork stdout\n");
        return -1;
    }
    // The relay's own reports go to the server's standard error, not into the program's input.
    relays.input = Process::start({self, "read", relayName(tag, "stdin")}, {}, {-1, inputPipe.writeEnd.get(), -1});
    inputPipe.writeEnd.reset();
    if (relays.input == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork stdin\n");
        endRelays(relays);
        return -1;
    }
    if (!connectRelays(tag)) {
        std::fprintf(stderr, "ERROR: can't connect vorn ports\n");
        endRelays(relays);
        return -1;
    }
    const std::string line = commandLineOf(request);
    std::printf("\nSTARTING: %s\n\n", line.c_str());
    std::fflush(stdout);
    const int output = outputPipe.writeEnd.get();
    std::unique_ptr<Process> process = startIn(line, request, {inputPipe.readEnd.get(), output, output});
    inputPipe = {};
    outputPipe = {};
    if (process == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork cmd\n");
        endRelays(relays);
        return -1;
    }
    std::fprintf(stderr, "executed\n");
    return record(commandTable(), std::make_shared<VornRunCmdWithStdioInfo>(
                                      line, tag, serverPortName(), std::move(process), textOf(request.find("stdio")),
                                      consoleTable(), std::move(relays)));
}

} // namespace ProcessRunner

} // namespace vorn::os::impl
