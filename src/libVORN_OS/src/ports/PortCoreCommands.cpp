/*
 * Carries out requests to add, remove, list and describe a port's connections, and words the
 * answers. Requests come either as direct calls with a stream for the answer, or as a Bottle
 * through `adminBlock`. `administer` turns the Bottle into calls of the same methods, catching
 * their text in a string stream to make the reply. Waits on the name server or on a new peer are
 * tied to the connection that asked, so that its removal can end them.
 */
#include <vorn/os/impl/PortCore.h>

#include "PortCoreUnit.h"
#include "TextAnswer.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PortName.h>
#include <vorn/os/impl/StringOutputStream.h>

#include <cstdio>

// The commands with which peers and people change and inspect a port's connections.

namespace vorn::os::impl {
namespace {

// Nothing ties these lines to the switch in `administer`, so a new command has to be entered in
// both places.
constexpr const char* kAdminHelp[] = {
    "[help] # give this help",
    "[add] $targetPort # add an output connection",
    "[add] $targetPort $carrier # add an output with a given protocol",
    "[del] $targetPort # remove an output connection",
    "[list] [in] # list input connections",
    "[list] [out] # list output connections",
    "[list] [in] $sourcePort # give details for input",
    "[list] [out] $targetPort # give details for output",
    "[ver] # report protocol version information",
};

// Keeps just the message of each report, so that the text description is built from the same
// reports as the structured one.
struct MessageCollector final : PortReport {
    void report(const PortInfo& info) override { lines.push_back(info.message); }

    std::vector<std::string> lines;
};

// Makes a report line that belongs to no single connection, such as the port's own address or the
// absence of inputs.
PortInfo remark(std::string message) {
    PortInfo info;
    info.tag = PortInfo::PORTINFO_MISC;
    info.message = std::move(message);
    return info;
}

// Appends one nested list of two strings, so the key "to" with the value "/in" becomes a single
// element of `list`.
void addPair(Bottle& list, const std::string& key, const std::string& value) {
    Bottle& pair = list.addList();
    pair.addString(key);
    pair.addString(value);
}

/// A command's waits for other processes end when the connection that gave it is removed, as it is by `close`.
std::stop_token doomOf(const PortCoreUnit* unit) { return unit != nullptr ? unit->getDoom() : std::stop_token(); }

Address lookUp(const std::string& name, const std::stop_token& stop) {
    // Without a unit the token is a default one, which can never be stopped, and the query then
    // runs its course.
    const CancellationScope scope(stop);
    return NameClient::getNameClient().queryName(name);
}

/// Gives a connection whose handshake is done, or null.
std::unique_ptr<OutputProtocol> connect(const Address& target, const Route& route, const std::stop_token& stop) {
    const CancellationScope scope(stop);
    std::unique_ptr<OutputProtocol> protocol = Carriers::connect(target);
    if (!protocol) {
        return nullptr;
    }
    // The carrier may move on from the socket, which is all that the scope knows of. A removal that comes as the
    // handshake ends may have interrupted it, so the handshake has failed.
    PeerDeadline removal(std::nullopt, [opening = protocol.get()] { opening->interrupt(); });
    const bool opened = protocol->open(route);
    // Disarming stands first in the condition so that it happens whether or not the handshake
    // succeeded. If the removal came in time to interrupt, even a protocol that reported success
    // is dropped.
    if (removal.disarm() || !opened) {
        VORN_DEBUG(Logger::get(), "open route error");
        return nullptr;
    }
    return protocol;
}

} // namespace

void PortCore::addOutput(std::string_view dest, PortCoreUnit* id, OutputStream* os) {
    VORN_DEBUG(log, "asked to add output to ", dest);
    const Address parts = PortName(dest).toAddress();
    // Only the name is looked up. The carrier in `dest` is kept in `parts` and used further down.
    const Address target = lookUp(parts.getRegName(), doomOf(id));
    if (target.isValid()) {
        const std::string name = getName();
        // The wildcard drops an existing output to this target whatever its carrier, so adding
        // again with another carrier replaces the connection. This happens before the new one is
        // tried, so a failed attempt leaves no output to the target, while a name that is not
        // found leaves the old one alone.
        removeUnit(Direction::output, Route(name, target.getRegName(), "*"));

        const std::string carrier = parts.getCarrierName().empty() ? "tcp" : parts.getCarrierName();
        std::unique_ptr<OutputProtocol> protocol =
            connect(target, Route(name, target.getRegName(), carrier), doomOf(id));
        // A null protocol stops the test here, so the overload that takes ownership is called only
        // with a finished handshake.
        const bool added = protocol && addOutput(std::move(protocol));
        answer(os, {added ? concat("Added output connection from ", name, " to ", dest)
                          : concat("Cannot connect to ", dest)});
    } else {
        answer(os, {concat("Do not know how to connect to ", dest)});
    }
    cleanUnits();
}

void PortCore::removeOutput(std::string_view dest, PortCoreUnit* /*id*/, OutputStream* os) {
    // Only the far end is matched. This port is the near end of its outputs, and a peer is dropped
    // whatever the carrier.
    const bool found = removeUnit(Direction::output, Route("*", std::string(dest), "*"));
    answer(os, {found ? concat("Removed connection from ", getName(), " to ", dest)
                      : concat("Could not find an outgoing connection to ", dest)});
    cleanUnits();
}

void PortCore::removeInput(std::string_view src, PortCoreUnit* /*id*/, OutputStream* os) {
    // The mirror of `removeOutput`: for an input the peer is the "from" side of the route.
    const bool found = removeUnit(Direction::input, Route(std::string(src), "*", "*"));
    answer(os, {found ? concat("Removing connection from ", src, " to ", getName())
                      : concat("Could not find an incoming connection from ", src)});
    cleanUnits();
}

// `id` is passed on because an input calls this during its handshake, when its own unit already
// has the names that are to be removed. Unlike the removals above, this neither answers nor cleans
// up.
bool PortCore::removeIO(const Route& route, PortCoreUnit* id) { return removeUnit(Direction::input, route, id); }

void PortCore::describe(PortReport& reporter) {
    cleanUnits();
    const Address own = getAddress();
    reporter.report(remark(concat("This is ", own.getRegName(), " at ", own.toString())));

    for (const Direction direction : {Direction::output, Direction::input}) {
        const bool incoming = direction == Direction::input;
        // The loop and the test for emptiness use this one result, so the report cannot list
        // connections and then say that there are none.
        const Units connections = getConnections(direction);
        for (const auto& unit : connections) {
            const Route route = unit->getRoute();
            PortInfo info = unit->describe(concat("There is an ", incoming ? "input" : "output", " connection from ",
                                                  route.getFromName(), " to ", route.getToName(), " using ",
                                                  route.getCarrierName()));
            // Filled in here for every connection, inputs and outputs alike, with this port's own
            // name and not the peer's.
            info.portName = own.getRegName();
            reporter.report(info);
        }
        if (connections.empty()) {
            reporter.report(remark(concat("There are no ", incoming ? "incoming" : "outgoing", " connections")));
        }
    }
}

void PortCore::describe(PortCoreUnit* /*id*/, OutputStream* os) {
    MessageCollector description;
    describe(description);
    StringOutputStream text;
    answer(os != nullptr ? os : &text, description.lines);
    // An input passes no stream when its connection is not in text mode. The description then goes
    // to standard output.
    if (os == nullptr) {
        std::puts(text.toString().c_str());
    }
}

bool PortCore::adminBlock(ConnectionReader& connection, PortCoreUnit* id, OutputStream* /*os*/) {
    Bottle command;
    command.read(connection);
    Bottle reply = administer(command, id);
    // A connection without a writer still has its command carried out, and only the reply is
    // dropped. The result is true even for a command that failed, as failure is told in the reply.
    if (ConnectionWriter* const writer = connection.getWriter()) {
        reply.write(*writer);
    }
    return true;
}

Bottle PortCore::administer(const Bottle& command, PortCoreUnit* id) {
    Bottle reply;
    StringOutputStream text;
    // The first word is compared as a number, which is what lets the encoded names serve as case
    // labels.
    switch (command.get(0).asVocab()) {
    case Vocab::encode("add"): {
        const std::string target = command.get(1).asString();
        const std::string carrier = command.get(2).asString();
        addOutput(carrier.empty() ? target : concat(carrier, ":/", target), id, &text);
        reply.addString(text.toString());
        break;
    }
    case Vocab::encode("del"):
        removeOutput(command.get(1).asString(), id, &text);
        reply.addString(text.toString());
        break;
    case Vocab::encode("list"):
        // Anything other than "in" lists the outputs, so a bare [list] does too.
        return listConnections(command.get(1).asVocab() == Vocab::encode("in") ? Direction::input : Direction::output,
                               command.get(2).asString());
    case Vocab::encode("ver"): return Bottle("[ver] 1 2 3");
    case Vocab::encode("help"):
        for (const char* const line : kAdminHelp) {
            reply.addString(line);
        }
        break;
    default:
        reply.addVocab(Vocab::encode("fail"));
        reply.addString("send [help] for list of valid commands");
        break;
    }
    return reply;
}

/// The names of the peers, or the details of one of them.
Bottle PortCore::listConnections(Direction direction, std::string_view peer) const {
    Bottle list;
    for (const auto& unit : getConnections(direction)) {
        const Route route = unit->getRoute();
        const std::string& name = direction == Direction::input ? route.getFromName() : route.getToName();
        // With no peer, the reply is a flat list of names, in which a peer with two connections
        // appears twice.
        if (peer.empty()) {
            list.addString(name);
        } else if (name == peer) {
            // Names must match exactly, as "*" has no special meaning here. Each matching
            // connection adds its own three pairs, and an unknown peer gives an empty list, not a
            // failure.
            addPair(list, "from", route.getFromName());
            addPair(list, "to", route.getToName());
            addPair(list, "carrier", route.getCarrierName());
        }
    }
    return list;
}

} // namespace vorn::os::impl
