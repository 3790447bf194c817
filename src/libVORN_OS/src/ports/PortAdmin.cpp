#include <vorn/os/impl/PortAdmin.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameProtocol.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/Text.h>

#include <cstdio>
#include <optional>
#include <string>

namespace vorn::os::impl::PortAdmin {

namespace {

void print(const std::string& line, bool quiet) {
    if (!quiet) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

int fail(const std::string& reason, bool quiet) {
    print(reason, quiet);
    return 1;
}

/// Sends a command that names another port. A line break in that name would make two commands of it.
int sendCommand(std::string_view port, std::string_view key, std::string_view other, std::string& reply, bool quiet) {
    if (!NameProtocol::isOneWord(other)) {
        return fail(concat("Cannot find port named ", other), quiet);
    }
    PortCommand command(0, concat(key, other));
    return sendMessage(port, command, reply, quiet);
}

enum class Outcome { writeFailed, ungreeted, done };

struct Answer {
    Outcome outcome;
    std::optional<std::string> text;
};

/// Sends the message and the end of the connection, and reads the answer.
Answer converse(OutputProtocol& connection, PortWriter& writer) {
    BufferedConnectionWriter message(connection.isTextMode());
    if (!writer.write(message) || !PortCommand(0, "q").write(message) || !connection.write(message)) {
        return {Outcome::writeFailed, std::nullopt};
    }
    // The text carrier does not wait for its greeting, so only now does it show whether a port was listening. The
    // greeting is the answer to the header, a protocol line that comes at once, whatever the answer after it may take.
    PeerDeadline greetingLimit(peer::kHandshake, [&connection] { connection.interrupt(); });
    AnswerLines greeting(connection.getInputStream(), connection.getRoute().getToName(),
                         connection.getInput().getStreams().getRemoteAddress(), "its greeting", peer::kMaxProtocolLine);
    const bool greeted = greeting.next().has_value();
    if (greetingLimit.disarm() || !greeted) {
        return {Outcome::ungreeted, std::nullopt};
    }
    ConnectionReader& reader = connection.getInput().beginRead();
    Answer answer{Outcome::done, std::nullopt};
    if (Bottle text; text.read(reader)) {
        answer.text = text.toString();
    }
    connection.getInput().endRead();
    return answer;
}

} // namespace

int sendMessage(std::string_view port, PortWriter& writer, std::string& reply, bool quiet) {
    reply.clear();
    const Address address = NameClient::getNameClient().queryName(port);
    if (!address.isValid()) {
        return fail(concat("Cannot find port named ", port), quiet);
    }
    const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address);
    if (connection == nullptr) {
        return fail(concat("Cannot connect to port named ", port, " at ", address.toString()), quiet);
    }
    if (!connection->open({"admin", std::string(port), "text"})) {
        return fail("Cannot make connection", quiet);
    }
    // A stopped port takes the connection and the command, and never answers.
    PeerDeadline answerLimit(peer::kAdminReply, [&connection] { connection->interrupt(); });
    const Answer answer = converse(*connection, writer);
    // An answer that came as the deadline passed has come.
    answerLimit.disarm();
    switch (answer.outcome) {
    case Outcome::writeFailed: return fail("Cannot write on connection", quiet);
    case Outcome::ungreeted: return fail("Cannot make connection", quiet);
    case Outcome::done: break;
    }
    // Whether the port hung up, ran out of time or went past the bound, nobody knows whether it did what was asked.
    if (!answer.text) {
        return answerLimit.unkept() ? 1 : fail(concat("No answer from port named ", port), quiet);
    }
    reply = *answer.text;
    print(reply, quiet);
    return 0;
}

int sendMessage(std::string_view port, PortWriter& writer, bool quiet) {
    std::string reply;
    return sendMessage(port, writer, reply, quiet);
}

int connect(std::string_view source, std::string_view target, bool quiet) {
    // The target's leading slash is the command's key, and of the answers only "Added ..." starts with an A.
    std::string reply;
    return sendCommand(source, {}, Network::withLeadingSlash(target), reply, quiet) == 0 && reply.starts_with('A') ? 0
                                                                                                                   : 1;
}

int disconnect(std::string_view source, std::string_view target, bool quiet) {
    std::string reply;
    return sendCommand(source, "!", target, reply, quiet);
}

int disconnectInput(std::string_view source, std::string_view other, bool quiet) {
    std::string reply;
    return sendCommand(source, "~", other, reply, quiet);
}

} // namespace vorn::os::impl::PortAdmin
