#include "ProcessRunner.h"

#include "CommandWords.h"
#include "ProcessTable.h"

#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/Time.h>
#include <vorn/os/impl/Companion.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

namespace vorn::os::impl {

namespace {

constexpr int kTerminateSignal = 15;
/// How long the relays' ports may take to appear, and how often they are looked for meanwhile.
constexpr double kRelayPatience = 20;
constexpr double kRelayPoll = 0.1;
/// How long the output relay may take to pass on what a program wrote before it ended.
constexpr double kDrainPatience = 5;
/// How often a console's server is asked to take a "killstdio" request, a second apart.
constexpr int kConsoleAttempts = 20;

constexpr const char* kUsage =
    "vorn run --server SERVERPORT\nrun a server on the local machine\n\n"
    "vorn run --on SERVERPORT --as TAG --cmd COMMAND [ARGLIST] [--workdir WORKDIR]\nrun a command on SERVERPORT "
    "server\n\n"
    "vorn run --on SERVERPORT --as TAG --stdio STDIOSERVERPORT [--geometry WxH+X+Y] --cmd COMMAND [ARGLIST] "
    "[--workdir WORKDIR]\n"
    "run a command on SERVERPORT server sending I/O to STDIOSERVERPORT server\n\n"
    "vorn run --on SERVERPORT --kill TAG SIGNUM\nsend SIGNUM signal to TAG command\n\n"
    "vorn run --on SERVERPORT --sigterm TAG\nterminate TAG command\n\n"
    "vorn run --on SERVERPORT --sigtermall\nterminate all commands\n\n"
    "vorn run --on SERVERPORT --ps\nreport commands running on SERVERPORT\n\n"
    "vorn run --on SERVERPORT --isrunning TAG\nTAG command is running?\n\n"
    "vorn run --on SERVERPORT --exit\nstop SERVERPORT server\n\n";

/// The name that the runner server registered, to which requests' "on" and "stdio" are compared.
std::string& serverPortName() {
    static std::string name;
    return name;
}

/// The text of an option's value: a tag given as a number is still a tag.
std::string textOf(const Value& value) { return value.isString() ? std::string(value.asString()) : value.toString(); }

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

/// The runner server's port while it serves. The interrupt handler only wakes the thread that closes it.
struct ServerPort {
    std::atomic<Port*> port = nullptr;
    Pipe interrupted;
};

ServerPort& serverPort() {
    static ServerPort server;
    return server;
}

extern "C" void onInterrupt(int /*signal*/) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(serverPort().interrupted.writeEnd.get(), &byte, 1);
}

/// Closes the server's port when the interrupt signal comes, so that its pending read returns.
void closeOnInterrupt() {
    char byte = 0;
    while (::read(serverPort().interrupted.readEnd.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    if (byte == 1) {
        if (Port* port = serverPort().port.exchange(nullptr); port != nullptr) {
            port->interrupt();
        }
    }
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
        // With every other writer gone, the output relay reads to the end of what the program wrote, passes it on
        // and ends by itself.
        relays.inputPipe = {};
        relays.outputPipe = {};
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

bool isValidTag(std::string_view tag) {
    return !tag.empty() && std::ranges::none_of(tag, [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte <= ' ' || byte == 0x7f || character == '"' || character == '\'';
    });
}

std::string commandLineOf(const Searchable& request) {
    const Bottle& group = request.findGroup("cmd");
    std::string line;
    for (int i = 1; i < group.size(); ++i) {
        // A word with blanks stays one word: the command line is split where it is not quoted.
        const std::string word = group.get(i).toString();
        line += word.find_first_of(" \t") == std::string::npos || word.starts_with('"') ? word : '"' + word + '"';
        line += ' ';
    }
    return line;
}

void printUsage(std::string_view message) {
    std::fprintf(stderr, "%.*s", static_cast<int>(message.size()), message.data());
    std::fprintf(stderr, "\nUSAGE:\n\n");
    std::fprintf(stderr, "%s", kUsage);
}

int main(Arguments arguments) {
    serverPortName().clear();
    if (!Network::checkNetwork()) {
        std::fprintf(stderr, "ERROR: no vorn network found.\n");
        return -1;
    }
    Property options;
    options.fromCommandLine(static_cast<int>(arguments.size()), CommandWords::argumentVector(arguments).data(), false,
                            true);

    if (options.check("echo")) {
        std::printf("Program echo starting...\n");
        for (std::string word; std::cin >> word;) {
            std::printf("%s\n", word.c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    if (!options.check("help")) {
        if (options.check("server")) {
            return runServer(textOf(options.find("server")));
        }
        for (const char* key : {"stdio", "cmd", "kill", "sigterm", "sigtermall", "exit", "isrunning", "ps"}) {
            if (options.check(key)) {
                return runClient(options);
            }
        }
    }
    printUsage("");
    return 0;
}

namespace {

/// An option counts as missing when it is absent or its value is empty.
bool missing(const Property& options, std::string_view key) { return textOf(options.find(key)).empty(); }

/// The first check that fails, as its error text; empty when all pass.
std::string firstError(std::initializer_list<std::pair<bool, const char*>> checks) {
    for (const auto& [failed, text] : checks) {
        if (failed) {
            return text;
        }
    }
    return {};
}

constexpr const char* kMissingServer = "SYNTAX ERROR: missing remote server\n";
constexpr const char* kMissingTag = "SYNTAX ERROR: missing tag\n";
constexpr const char* kMissingCommand = "SYNTAX ERROR: missing command\n";

void copyGroups(const Property& options, Bottle& message, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (options.check(key)) {
            message.addList() = options.findGroup(key);
        }
    }
}

/// 0 when a start gave a process id, also one that a console's server passed on as text.
int startStatus(const Bottle& reply) {
    const Value& first = reply.get(0);
    const int id = first.isString() ? Bottle(first.asString()).get(0).asInt() : first.asInt();
    return id >= 1 ? 0 : 2;
}

int statusOf(const Bottle& reply, std::string_view success) {
    if (reply.size() == 0) {
        return -1;
    }
    return success.empty() || reply.get(0).toString() == success ? 0 : 2;
}

} // namespace

int runClient(const Property& options) {
    const auto fail = [](const std::string& error) {
        printUsage(error);
        return -1;
    };
    const std::string on = textOf(options.find("on"));
    if (options.check("cmd")) {
        const bool relayed = options.check("stdio");
        std::string error =
            firstError({{relayed && missing(options, "stdio"), "SYNTAX ERROR: missing remote stdio server\n"},
                        {missing(options, "cmd"), kMissingCommand},
                        {missing(options, "as"), kMissingTag},
                        {missing(options, "on"), kMissingServer}});
        if (error.empty() && relayed && !isValidTag(textOf(options.find("as")))) {
            error = "SYNTAX ERROR: a tag may not hold blanks, quotes or control characters\n";
        }
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        if (relayed) {
            copyGroups(options, message, {"stdio", "cmd", "as", "on", "workdir", "geometry"});
        } else {
            copyGroups(options, message, {"cmd", "as", "workdir"});
        }
        const Bottle reply = request(message, relayed ? textOf(options.find("stdio")) : on);
        return reply.size() == 0 ? -1 : startStatus(reply);
    }
    if (options.check("kill")) {
        const Bottle& group = options.findGroup("kill");
        const std::string error = firstError({{on.empty(), kMissingServer},
                                              {textOf(group.get(1)).empty(), kMissingTag},
                                              {group.get(2).asInt() == 0, "SYNTAX ERROR: missing signum\n"}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {"kill"});
        return statusOf(request(message, on), "kill OK");
    }
    if (options.check("sigterm")) {
        const std::string error =
            firstError({{missing(options, "sigterm"), "SYNTAX ERROR: missing tag"}, {on.empty(), kMissingServer}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {"sigterm"});
        return statusOf(request(message, on), "sigterm OK");
    }
    struct Plain {
        const char* key;
        const char* success;
        bool needsTag;
    };
    for (const Plain plain : {Plain{"sigtermall", "", false}, Plain{"ps", "", false},
                              Plain{"isrunning", "running", true}, Plain{"exit", "", false}}) {
        if (!options.check(plain.key)) {
            continue;
        }
        const std::string error =
            firstError({{on.empty(), kMissingServer}, {plain.needsTag && missing(options, plain.key), kMissingTag}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {plain.key});
        return statusOf(request(message, on), plain.success);
    }
    return 0;
}

Bottle request(const Bottle& message, const std::string& serverName) {
    Bottle reply;
    if (Port port; port.open("...")) {
        const std::string name = port.where().getName();
        if (Network::connect(name, serverName, nullptr, true)) {
            Bottle sent(message);
            port.write(sent, reply);
            Network::disconnect(name, serverName, true);
        }
        port.close();
    }
    std::printf("RESPONSE:\n=========\n");
    for (int i = 0; i < reply.size(); ++i) {
        std::printf("%s\n", reply.get(i).toString().c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
    return reply;
}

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
    std::unique_ptr<Process> process = Process::start(words, {}, {});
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
    VornRunCmdWithStdioInfo::Relays relays;
    if (!relays.inputPipe.open() || !relays.outputPipe.open()) {
        std::fprintf(stderr, "ERROR: can't make pipes\n");
        return -1;
    }
    const std::string self = Process::selfProgram();
    relays.output = Process::start({self, "write", relayName(tag, "stdout"), "verbatim"}, {},
                                   {relays.outputPipe.readEnd.get(), -1, -1});
    if (relays.output == nullptr) {
        std::fprintf(stderr, "ERROR: can't fork stdout\n");
        return -1;
    }
    // The relay's own reports go to the server's standard error, not into the program's input.
    relays.input =
        Process::start({self, "read", relayName(tag, "stdin")}, {}, {-1, relays.inputPipe.writeEnd.get(), -1});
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
    const int output = relays.outputPipe.writeEnd.get();
    std::unique_ptr<Process> process = startIn(line, request, {relays.inputPipe.readEnd.get(), output, output});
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

namespace {

Bottle single(int value) {
    Bottle reply;
    reply.addInt(value);
    return reply;
}

Bottle single(const std::string& text) {
    Bottle reply;
    reply.addString(text);
    return reply;
}

/// The reply to one request; nothing for "killstdio" and for a request that names no known option.
std::optional<Bottle> answer(const Bottle& request) {
    const std::string& self = serverPortName();
    if (request.check("stdio") && request.check("cmd")) {
        const std::string stdio = textOf(request.find("stdio"));
        const std::string on = textOf(request.find("on"));
        if (stdio == self) {
            ProcessRunner::openConsole(request);
            if (on == self) {
                return single(ProcessRunner::startCommandWithRelay(request));
            }
            return single(std::string(ProcessRunner::request(request, on).toString()));
        }
        if (on == self) {
            return single(ProcessRunner::startCommandWithRelay(request));
        }
        return single(std::string("SOME ERROR"));
    }
    if (request.check("cmd")) {
        return single(ProcessRunner::startCommand(request));
    }
    if (request.check("kill")) {
        const Bottle& group = request.findGroup("kill");
        const bool done = commandTable().signalTag(textOf(group.get(1)), group.get(2).asInt());
        return single(std::string(done ? "kill OK" : "kill FAILED"));
    }
    if (request.check("sigterm")) {
        const bool done = commandTable().signalTag(textOf(request.find("sigterm")), kTerminateSignal);
        return single(std::string(done ? "sigterm OK" : "sigterm FAILED"));
    }
    if (request.check("sigtermall")) {
        commandTable().signalAll(kTerminateSignal);
        return single(std::string("sigtermall OK"));
    }
    if (request.check("ps")) {
        return commandTable().describe();
    }
    if (request.check("isrunning")) {
        return single(
            std::string(commandTable().isTagRunning(textOf(request.find("isrunning"))) ? "running" : "not running"));
    }
    if (request.check("killstdio")) {
        consoleTable().signalTag(textOf(request.find("killstdio")), kTerminateSignal);
        return std::nullopt;
    }
    if (request.check("exit")) {
        return single(std::string("exit OK"));
    }
    return std::nullopt;
}

} // namespace

namespace ProcessRunner {

int runServer(const std::string& name) {
    serverPortName() = name;
    processWatcher();
    Port port;
    if (!port.open(name)) {
        std::fprintf(stderr, "ERROR: can't open port %s\n", name.c_str());
        return 1;
    }
    ServerPort& server = serverPort();
    if (!server.interrupted.open()) {
        return 1;
    }
    server.port = &port;
    std::thread interrupter(closeOnInterrupt);
    std::signal(SIGINT, onInterrupt);

    while (server.port != nullptr) {
        Bottle received;
        const bool read = port.read(received, true);
        if (server.port == nullptr) {
            break;
        }
        if (!read) {
            continue;
        }
        if (const std::optional<Bottle> reply = answer(received)) {
            Bottle sent(*reply);
            port.reply(sent);
        }
        if (received.check("exit")) {
            server.port = nullptr;
        }
    }

    std::signal(SIGINT, SIG_DFL);
    server.port = nullptr;
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(server.interrupted.writeEnd.get(), &stop, 1);
    interrupter.join();
    server.interrupted = {};
    consoleTable().signalAll(kTerminateSignal);
    commandTable().signalAll(kTerminateSignal);
    processWatcher().stop();
    // What the watcher has not collected yet goes now, relays and consoles with it.
    std::vector<int> descriptors;
    commandTable().collectHandles(descriptors);
    consoleTable().collectHandles(descriptors);
    port.close();
    return 0;
}

} // namespace ProcessRunner

int Companion::cmdRun(Arguments arguments) { return ProcessRunner::main(arguments); }

} // namespace vorn::os::impl
