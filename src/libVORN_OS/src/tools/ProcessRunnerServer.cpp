#include "ProcessRunner.h"

#include "ProcessRunnerParts.h"
#include "ProcessTable.h"

#include <vorn/os/Port.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace vorn::os::impl {

namespace {

using ProcessRunner::kTerminateSignal;
using ProcessRunner::serverPortName;
using ProcessRunner::textOf;

/// The runner server's port while it serves. The handler of the ending signals only wakes the thread that closes it.
struct ServerPort {
    std::atomic<Port*> port = nullptr;
    Pipe ended;
};

ServerPort& serverPort() {
    static ServerPort server;
    return server;
}

/// What `ServerPort::ended` carries: an ending signal came, or the server ends by itself.
constexpr char kSignalled = 1;
constexpr char kServed = 0;

extern "C" void onEndingSignal(int /*signal*/) {
    // The thread that the signal lands on may be about to read `errno`.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(serverPort().ended.writeEnd.get(), &kSignalled, 1);
    errno = error;
}

/// Closes the server's port when an ending signal comes. Closing it, rather than waking its reader, also ends a request
/// that a client has sent only part of, which the server's thread would otherwise wait on for as long as the client
/// likes.
void closeOnEndingSignal() {
    const int ended = serverPort().ended.readEnd.get();
    // It waits in `poll`, in which even a thread sanitizer runs the handler as soon as the signal comes.
    pollfd readable{ended, POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
    }
    char byte = kServed;
    while (::read(ended, &byte, 1) < 0 && errno == EINTR) {
    }
    if (byte == kSignalled) {
        if (Port* port = serverPort().port.exchange(nullptr); port != nullptr) {
            port->close();
        }
    }
}

/// Makes the signals that end a server close its port: the interrupt, a terminate as service managers and `kill` send,
/// and the hang-up of a closed terminal unless the server was started to ignore it, as under `nohup`. The thread that
/// makes this, and every thread that it starts meanwhile, holds them back, so that none of the server's own threads,
/// which read from peers, takes them; they go to the one thread that waits for nothing else, or to a thread of the
/// library's that was there before, either of which runs the handler at once. What each did before comes back with
/// the end of this.
class EndingSignals {
public:
    EndingSignals() {
        struct sigaction handler {};
        handler.sa_handler = onEndingSignal;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        sigemptyset(&taken);
        for (Ending& ending : endings) {
            sigaction(ending.number, nullptr, &ending.before);
            ending.taken = ending.number != SIGHUP || ending.before.sa_handler != SIG_IGN;
            if (ending.taken) {
                sigaction(ending.number, &handler, nullptr);
                sigaddset(&taken, ending.number);
            }
        }
        pthread_sigmask(SIG_BLOCK, &taken, &maskBefore);
    }
    ~EndingSignals() {
        // One that came meanwhile still finds the handler.
        pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
        for (const Ending& ending : endings) {
            if (ending.taken) {
                sigaction(ending.number, &ending.before, nullptr);
            }
        }
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    /// Makes the calling thread the one that takes the signals.
    void takeHere() const { pthread_sigmask(SIG_UNBLOCK, &taken, nullptr); }

private:
    struct Ending {
        int number;
        struct sigaction before {};
        bool taken = false;
    };
    std::array<Ending, 3> endings{{{SIGINT}, {SIGTERM}, {SIGHUP}}};
    sigset_t taken{};
    sigset_t maskBefore{};
};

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

/// The process id in a start's reply: an integer, or the text of one when another server started the program.
int startedId(const Bottle& reply) {
    const Value& first = reply.get(0);
    return first.isString() ? Bottle(first.asString()).get(0).asInt() : first.asInt();
}

/// Opens the console of a relayed program and has the program started, here or on its own server. A console whose
/// program did not start would wait for it for ever, so it is ended at once.
Bottle startWithConsole(const Bottle& request, const std::string& on) {
    const int console = ProcessRunner::openConsole(request);
    Bottle reply = on == serverPortName() ? single(ProcessRunner::startCommandWithRelay(request))
                                          : single(std::string(ProcessRunner::request(request, on).toString()));
    if (console > 0 && startedId(reply) < 1) {
        consoleTable().signalId(console, kTerminateSignal);
    }
    return reply;
}

/// The reply to one request; nothing for "killstdio" and for a request that names no known option.
std::optional<Bottle> answer(const Bottle& request) {
    const std::string& self = serverPortName();
    if (request.check("stdio") && request.check("cmd")) {
        const std::string stdio = textOf(request.find("stdio"));
        const std::string on = textOf(request.find("on"));
        if (stdio == self) {
            return startWithConsole(request, on);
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

/// Answers requests until "exit" or an ending signal.
void serve(Port& port) {
    const ServerPort& server = serverPort();
    while (server.port != nullptr) {
        Bottle received;
        const bool read = port.read(received, true);
        if (server.port == nullptr) {
            return;
        }
        if (!read) {
            continue;
        }
        if (const std::optional<Bottle> reply = answer(received)) {
            Bottle sent(*reply);
            port.reply(sent);
        }
        if (received.check("exit")) {
            return;
        }
    }
}

/// Serves on a port of the name until "exit" or an ending signal, and then ends every program that the server started.
int serveUntilEnded(const std::string& name, const EndingSignals& endings) {
    Port port;
    if (!port.open(name)) {
        std::fprintf(stderr, "ERROR: can't open port %s\n", name.c_str());
        return 1;
    }
    ServerPort& server = serverPort();
    server.port = &port;
    std::thread closer([&endings] {
        endings.takeHere();
        closeOnEndingSignal();
    });
    serve(port);
    server.port = nullptr;
    [[maybe_unused]] const ssize_t written = ::write(server.ended.writeEnd.get(), &kServed, 1);
    closer.join();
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

} // namespace

namespace ProcessRunner {

int runServer(const std::string& name) {
    serverPortName() = name;
    processWatcher();
    ServerPort& server = serverPort();
    // A handler must never wait, even for a flood of signals that nobody reads any more.
    if (!server.ended.open() || fcntl(server.ended.writeEnd.get(), F_SETFL, O_NONBLOCK) != 0) {
        return 1;
    }
    int status = 0;
    {
        // Taken before the port opens, so that its threads hold the signals back, and kept until every program has
        // ended, so that a second signal, as a service manager sends when the first seems slow, cannot end the server
        // before them.
        const EndingSignals endings;
        status = serveUntilEnded(name, endings);
    }
    server.ended = {};
    return status;
}

} // namespace ProcessRunner

} // namespace vorn::os::impl
