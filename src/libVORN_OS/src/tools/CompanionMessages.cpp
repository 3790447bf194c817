#include <vorn/os/impl/Companion.h>

#include "CommandWords.h"

#include "NameServerMain.h"
#include "ProcessRunnerParts.h"
#include "Terminator.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/ConnectionReader.h>
#include <vorn/os/Environment.h>
#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortReport.h>
#include <vorn/os/Semaphore.h>
#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/PortCore.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace vorn::os::impl {

using CommandWords::complain;

namespace {

/// The first element of a verbatim line, and of the marker that ends a verbatim stream.
constexpr int kVerbatimLine = 0;
constexpr int kEndOfInput = 1;
constexpr std::string_view kEndOfInputText = "<EOF>";
constexpr std::string_view kAcknowledgement = "<ACK>";

/// A verbatim line, or the end marker: an integer and a string.
bool isVerbatim(const Bottle& message) {
    return message.size() == 2 && message.get(0).isInt() && message.get(1).isString();
}

/// A port that prints every message it receives, until a verbatim stream tells it that its input has ended.
class BottleReader final : public PortReader {
public:
    BottleReader(const std::string& name, bool showEnvelope) : envelopes(showEnvelope) {
        address = NameClient::getNameClient().registerName(name);
        if (!address.isValid() || !core.listen(address)) {
            Logger::get().error("could not create port");
            failed = true;
            done.post();
            return;
        }
        std::fprintf(stderr, "Port %s listening at %s\n", address.getRegName().c_str(), address.toString().c_str());
        core.setReadHandler(*this);
        if (!core.start()) {
            Logger::get().error("could not create port");
            failed = true;
            done.post();
        }
    }
    ~BottleReader() override { core.close(); }
    BottleReader(const BottleReader&) = delete;
    BottleReader& operator=(const BottleReader&) = delete;

    std::string getName() const { return address.getRegName(); }
    bool isOpen() const { return !failed; }

    /// Waits for the end of the input, then closes the port. Gives 1 when it never opened.
    int finish() {
        done.wait();
        core.close();
        return failed ? 1 : 0;
    }

    bool read(ConnectionReader& connection) override {
        Bottle message;
        if (!message.read(connection)) {
            return false;
        }
        if (isVerbatim(message)) {
            if (message.get(0).asInt() == kEndOfInput) {
                done.post();
                return true;
            }
            showEnvelope();
            std::printf("%s\n", message.get(1).asString().c_str());
        } else {
            showEnvelope();
            std::printf("%s\n", message.toString().c_str());
        }
        std::fflush(stdout);
        return true;
    }

private:
    void showEnvelope() {
        if (!envelopes) {
            return;
        }
        if (Bottle envelope; core.getEnvelope(envelope) && envelope.size() > 0) {
            std::printf("%s ", envelope.toString().c_str());
        }
    }

    PortCore core;
    Semaphore done{0};
    Address address;
    const bool envelopes;
    bool failed = false;
};

} // namespace

std::optional<std::string> Companion::readStdinLine() {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = getline(&buffer, &capacity, stdin);
    std::optional<std::string> line;
    if (length > 0) {
        line.emplace(buffer, static_cast<std::size_t>(length));
        if (line->ends_with('\n')) {
            line->pop_back();
        }
    }
    std::free(buffer);
    return line;
}

bool Companion::endsInput(std::string_view line) {
    constexpr unsigned char kTab = '\t';
    constexpr unsigned char kEscape = 0x1b;
    const auto first = static_cast<unsigned char>(line.empty() ? '\0' : line.front());
    return first < ' ' && first != '\0' && first != '\n' && first != '\r' && first != kTab && first != kEscape;
}

int Companion::cmdRead(Arguments arguments) {
    if (arguments.empty()) {
        return complain("Please supply the port name\n");
    }
    bool showEnvelope = false;
    std::string source;
    for (const std::string& word : arguments.subspan(1)) {
        if (word == "envelope") {
            showEnvelope = true;
        } else {
            source = word;
        }
    }
    return readPort(arguments[0], source, showEnvelope);
}

int Companion::readPort(const std::string& name, const std::string& source, bool showEnvelope) {
    BottleReader reader(name, showEnvelope);
    if (reader.isOpen() && !source.empty()) {
        Network::connect(source, reader.getName(), nullptr, true);
    }
    return reader.finish();
}

int Companion::cmdWrite(Arguments arguments) {
    if (arguments.empty()) {
        return complain("Please supply the port name, and optionally some targets\n");
    }
    return writePort(arguments[0], arguments.subspan(1));
}

namespace {

/// Registers the name of a port that only sends, and opens it. False when it cannot.
bool openSender(PortCore& core, const std::string& name) {
    const Address address = NameClient::getNameClient().registerName(name);
    if (!address.isValid() || !core.listen(address) || !core.start()) {
        Logger::get().error("could not create port");
        return false;
    }
    std::fprintf(stderr, "Port %s listening at %s\n", address.getRegName().c_str(), address.toString().c_str());
    return true;
}

void sendVerbatim(PortCore& core, const std::string& line) {
    Bottle message;
    message.addInt(kVerbatimLine);
    message.addString(line);
    core.send(message);
}

void sendEndOfInput(PortCore& core) {
    Bottle end;
    end.addInt(kEndOfInput);
    end.addString(kEndOfInputText);
    core.send(end);
}

/// Tells when a port has its first output.
class FirstOutput final : public PortReport {
public:
    void report(const PortInfo& info) override {
        if (info.tag == PortInfo::PORTINFO_CONNECTION && !info.incoming && info.created) {
            const std::lock_guard lock(mutex);
            made = true;
            changed.notify_all();
        }
    }

    bool waitFor(std::chrono::duration<double> patience) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [this] { return made; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool made = false;
};

} // namespace

int Companion::writePort(const std::string& name, Arguments targets) {
    PortCore core;
    if (!openSender(core, name)) {
        return 1;
    }
    if (adminMode) {
        Bottle envelope("__ADMIN");
        core.setEnvelope(envelope);
    }
    bool verbatim = false;
    for (const std::string& target : targets) {
        if (target == "verbatim") {
            verbatim = true;
        } else {
            PortAdmin::connect(core.getAddress().getRegName(), target, false);
        }
    }
    while (const std::optional<std::string> line = readStdinLine()) {
        if (verbatim) {
            sendVerbatim(core, *line);
            continue;
        }
        if (endsInput(*line)) {
            break;
        }
        Bottle message(*line);
        core.send(message);
    }
    if (verbatim) {
        sendEndOfInput(core);
    }
    core.close();
    return 0;
}

int Companion::relayConsoleInput(const std::string& name) {
    FirstOutput connected;
    PortCore core;
    core.setReportCallback(&connected);
    if (!openSender(core, name)) {
        return 1;
    }
    // What is typed meanwhile waits in the terminal; an input that has already ended still reaches the program as
    // its end.
    connected.waitFor(std::chrono::duration<double>(ProcessRunner::kRelayPatience));
    while (const std::optional<std::string> line = readStdinLine()) {
        sendVerbatim(core, *line);
    }
    sendEndOfInput(core);
    core.close();
    return 0;
}

int Companion::cmdReadWrite(Arguments arguments) {
    if (arguments.size() < 2) {
        return complain("Please supply the read and write port names\n");
    }
    BottleReader reader(arguments[0], false);
    if (!reader.isOpen()) {
        return 1;
    }
    const bool console = !getEnvironmentVariable(ProcessRunner::kConsoleSetting).empty();
    const int result = console ? relayConsoleInput(arguments[1]) : writePort(arguments[1], {});
    reader.finish();
    return result;
}

int Companion::cmdRpc(Arguments arguments) {
    if (arguments.empty()) {
        return complain("Please supply remote port name\n(and, optionally, a name for this connection)\n");
    }
    return rpcSession(arguments.size() > 1 ? arguments[1] : "anon_rpc", arguments[0]);
}

namespace {

/// How a request ended. A reply that was dropped is not the target's going, whatever became of its connection.
enum class Exchange { answered, targetGone, replyTooLong, replyLate, writeFailed };

/// What `rpc` says as it connects again after a request that ended so.
const char* whyReconnect(Exchange outcome) {
    switch (outcome) {
    case Exchange::replyTooLong: return "Reply was too long";
    case Exchange::replyLate: return "Reply was late";
    default: return "Target disappeared";
    }
}

/// Prints the lines of a reply, up to the acknowledgement.
Exchange printReply(OutputProtocol& connection, AnswerLines& lines) {
    for (bool first = true;; first = false) {
        const std::optional<std::string> reply = lines.next();
        if (!reply || !connection.getOutputStream().isOk()) {
            return Exchange::targetGone;
        }
        if (Bottle(*reply).get(0).asString() == kAcknowledgement) {
            if (first) {
                std::printf("Acknowledged\n");
            }
            return Exchange::answered;
        }
        std::printf("Response: %s\n", reply->c_str());
        std::fflush(stdout);
    }
}

/// Sends one request on a text connection and prints its reply. A port answers an administrative request in the time
/// that such an answer has; the reply to a message of the user's own may take its time.
Exchange exchange(OutputProtocol& connection, const Address& target, const std::string& line, bool admin) {
    Bottle request(line);
    BufferedConnectionWriter writer(true);
    PortCommand command(0, admin ? "a" : "d");
    if (!command.write(writer) || !request.write(writer)) {
        return Exchange::writeFailed;
    }
    PeerDeadline answerLimit(admin ? std::optional(peer::kAdminReply) : std::nullopt,
                             [&connection] { connection.interrupt(); });
    connection.getOutputStream().writeBlocks(writer.blocks());
    AnswerLines lines(connection.getInputStream(), connection.getRoute().getToName(), target, "its reply",
                      peer::kMaxTextMessage);
    const Exchange outcome = printReply(connection, lines);
    const bool late = answerLimit.disarm() && outcome != Exchange::answered;
    if (late && !answerLimit.unkept()) {
        Logger::get().error("port did not answer in time");
    }
    if (lines.overflowed()) {
        return Exchange::replyTooLong;
    }
    return late ? Exchange::replyLate : outcome;
}

} // namespace

int Companion::rpcSession(const std::string& connectionName, const std::string& target) {
    bool inputEnded = false;
    bool replyDropped = false;
    Exchange last = Exchange::answered;
    for (int attempt = 0; !inputEnded; ++attempt) {
        const Address address = NameClient::getNameClient().queryName(target);
        if (!address.isValid()) {
            Logger::get().error("could not find port");
            return 1;
        }
        const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address);
        if (connection == nullptr) {
            return complain("Cannot make connection\n");
        }
        if (attempt > 0) {
            std::printf("%s, reconnecting...\n", whyReconnect(last));
            last = Exchange::answered;
        }
        std::printf("RPC connection to %s at %s (connection name %s)\n", target.c_str(), address.toString().c_str(),
                    connectionName.c_str());
        std::fflush(stdout);
        // A target that takes the connection and never greets would have every line fail and reconnect.
        if (!connection->open(Route(connectionName, target, "text_ack"))) {
            return complain("Cannot make connection\n");
        }
        for (;;) {
            const std::optional<std::string> line = readStdinLine();
            if (!line) {
                inputEnded = true;
                break;
            }
            if (endsInput(*line)) {
                break;
            }
            last = exchange(*connection, address, *line, adminMode);
            if (last == Exchange::writeFailed) {
                connection->close();
                return complain("Cannot write on connection\n");
            }
            if (last != Exchange::answered) {
                replyDropped = replyDropped || last != Exchange::targetGone;
                break;
            }
        }
        connection->close();
    }
    // A target that went away is found again; a reply that was dropped is lost to the user.
    return replyDropped ? 1 : 0;
}

int Companion::cmdRpcServer(Arguments arguments) {
    if (arguments.empty()) {
        return complain("Please supply port name\n");
    }
    Port port;
    if (!port.open(arguments[0])) {
        return complain("Could not open the port\n");
    }
    for (;;) {
        std::printf("Waiting for a message...\n");
        std::fflush(stdout);
        Bottle request;
        if (!port.read(request, true)) {
            return complain("The port has closed\n");
        }
        std::printf("Message: %s\n", request.toString().c_str());
        std::printf("Reply: ");
        std::fflush(stdout);
        Bottle reply(readStdinLine().value_or(""));
        port.reply(reply);
    }
}

int Companion::cmdForward(Arguments arguments) {
    if (arguments.size() < 2) {
        return complain("Please supply local and remote port name\n");
    }
    return forwardLoop(arguments[0], arguments[1]);
}

int Companion::forwardLoop(const std::string& local, const std::string& remote) {
    Port port;
    if (!port.open(local)) {
        return complain("Could not open the port\n");
    }
    Network::connect(local, remote, nullptr, true);
    for (;;) {
        Bottle request;
        if (!port.read(request, true)) {
            return complain("The port has closed\n");
        }
        Bottle reply;
        port.write(request, reply);
        std::printf("in [%s] out [%s]\n", request.toString().c_str(), reply.toString().c_str());
        std::fflush(stdout);
        port.reply(reply);
    }
}

int Companion::cmdServer(Arguments arguments) {
    return nameServerMain(static_cast<int>(arguments.size()), CommandWords::argumentVector(arguments).data());
}

int Companion::cmdTerminate(Arguments arguments) {
    if (arguments.size() != 1) {
        std::printf("Wrong parameter format, please specify a port name as a single parameter to terminate\n");
        return 1;
    }
    std::printf("Asking port %s to quit gracefully\n", arguments[0].c_str());
    if (!Terminator::terminateByName(arguments[0].c_str())) {
        std::fprintf(stderr, "Could not reach port %s\n", arguments[0].c_str());
        return 1;
    }
    return 0;
}

} // namespace vorn::os::impl
