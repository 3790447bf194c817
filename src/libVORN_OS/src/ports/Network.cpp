/*
 * Looks ports up at the name server and sends them messages or commands, without owning a port.
 * Connecting and disconnecting go to PortAdmin, which asks the source port to do it and answers 0
 * for success, turned into true here. `isConnected` and the name overload of `write` both end in
 * the full `write`, which resolves an address, opens a connection for one message and lets it go
 * on return. `quiet` silences the reports and does not change the result.
 */
#include <vorn/os/Network.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Environment.h>
#include <vorn/os/Time.h>
#include <vorn/os/Vocab.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/Text.h>

#include <cstdio>
#include <mutex>
#include <optional>

namespace vorn::os {

using namespace impl;

namespace {

// Gives false whether or not it reports, so that a caller can report and return in one expression.
bool fail(std::string_view reason, bool quiet) {
    if (!quiet) {
        Logger::get().error(reason);
    }
    return false;
}

} // namespace

// ACE starts and ends with the process here. Shutting it down earlier would pull it from under ports that are open.
// A front end and the program it runs may both start the network; it starts once.
void Network::init() {
    static std::once_flag started;
    std::call_once(started, [] {
        const Bottle setting(getEnvironmentVariable("VORN_VERBOSE"));
        // A value of "2" sets verbosity 2; 0, a negative number or a word leaves it alone.
        if (const Value& verbosity = setting.get(0); verbosity.isInt() && verbosity.asInt() > 0) {
            Logger::get().info("VORN_VERBOSE environment variable is set");
            Logger::get().setVerbosity(verbosity.asInt());
        }
        Time::raiseTimerResolution();
    });
}

Contact Network::queryName(std::string_view name) { return NameClient::getNameClient().queryName(name).toContact(); }

ConstString Network::getNameServerName() { return NameConfig().getNamespace(); }

Contact Network::getNameServerContact() { return NameClient::getNameClient().getAddress().toContact(); }

// The check is a lookup of the name server's own name; it passes when that gives a valid contact.
bool Network::checkNetwork() { return queryName(getNameServerName()).isValid(); }

bool Network::connect(std::string_view source, std::string_view target, std::string_view carrier, bool quiet) {
    const std::string way = carrier.empty() ? std::string(target) : concat(carrier, ":/", withLeadingSlash(target));
    return PortAdmin::connect(source, way, quiet) == 0;
}

bool Network::disconnect(std::string_view source, std::string_view target, bool quiet) {
    return PortAdmin::disconnect(source, target, quiet) == 0;
}

bool Network::isConnected(std::string_view source, std::string_view target, bool quiet) {
    Bottle request;
    request.addVocab(Vocab::encode("list"));
    request.addVocab(Vocab::encode("out"));
    Bottle outputs;
    // The result is not looked at: when the source cannot be found, `outputs` stays empty and the
    // answer is no connection.
    write(Contact::byName(std::string(source)), request, outputs, true);

    bool found = false;
    for (int index = 0; index < outputs.size() && !found; ++index) {
        // The match is exact, so "in" does not find an output listed as "/in".
        found = outputs.get(index).asString() == target;
    }
    if (!quiet) {
        std::puts(concat(found ? "Connection" : "No connection", " from ", source, " to ", target, " found").c_str());
    }
    return found;
}

bool Network::write(const Contact& contact, PortWriter& cmd, PortReader& reply, bool admin, bool quiet) {
    const Address address =
        contact.isValid() ? Address::fromContact(contact) : NameClient::getNameClient().queryName(contact.getName());
    if (!address.isValid()) {
        return fail("could not find port", quiet);
    }
    const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address);
    if (connection == nullptr || !connection->open({"anon", contact.getName(), "text_ack"})) {
        return fail("cannot connect to port", quiet);
    }
    BufferedConnectionWriter message(connection->isTextMode());
    // The command goes ahead of the payload in the same buffer: "a" for an administrative message,
    // "d" for any other.
    const bool prepared = PortCommand(0, admin ? "a" : "d").write(message) && cmd.write(message);
    message.setReplyHandler(reply);
    // An administrative answer has a deadline. The answer to a message of the caller's own may take its time, unless
    // the caller has set a deadline of its own.
    PeerDeadline answerLimit(admin ? std::optional(peer::kAdminReply) : std::nullopt,
                             [&connection] { connection->interrupt(); });
    const bool written = prepared && connection->write(message);
    answerLimit.disarm();
    return written || fail("could not write to connection", quiet);
}

bool Network::write(std::string_view portName, PortWriter& cmd, PortReader& reply) {
    return write(Contact::byName(std::string(portName)), cmd, reply);
}

bool Network::setLocalMode(bool flag) { return NameClient::getNameClient().setLocalMode(flag); }

ConstString Network::withLeadingSlash(std::string_view name) { return concat(name.starts_with('/') ? "" : "/", name); }

} // namespace vorn::os
