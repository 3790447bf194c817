#include <vorn/os/impl/NameServer.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/Text.h>
#include <vorn/os/impl/Version.h>

#include <algorithm>
#include <memory>

namespace vorn::os::impl {

namespace {

using NameProtocol::kAutomatic;
using NameProtocol::kEndLine;

constexpr const char* kNeedName = "need at least one argument";
constexpr const char* kNeedNameAndKey = "need at least two arguments: the port name, and a key";
constexpr int kPortNotKnown = -2;

constexpr std::string_view kHelp = "Here are some ways to use the name server:\n"
                                   "+ help\n"
                                   "+ list\n"
                                   "+ register $portname\n"
                                   "+ register $portname $carrier $ipAddress $portNumber\n"
                                   "  (if you want a field set automatically, write '...')\n"
                                   "+ unregister $portname\n"
                                   "+ query $portname\n"
                                   "+ set $portname $property $value\n"
                                   "+ get $portname $property\n"
                                   "+ check $portname $property\n"
                                   "+ match $portname $property $prefix\n"
                                   "+ route $port1 $port2\n"
                                   "+ gc\n";

/// A word read as a value, so that a name may come in quotes. What is not a string gives the empty text.
std::string toName(std::string_view word) { return std::unique_ptr<Value>(Value::makeValue(word))->asString(); }

std::string textify(const Address& address) {
    if (!address.isValid()) {
        return {};
    }
    return concat("registration name ", address.getRegName(), " ip ", address.getName(), " port ", address.getPort(),
                  " type ", address.getCarrierName(), '\n');
}

/// Appends a list that holds the key, and gives it for the values.
Bottle& addGroup(Bottle& bottle, const std::string& key) {
    Bottle& group = bottle.addList();
    group.addString(key);
    return group;
}

Bottle botify(const Address& address) {
    Bottle description;
    description.addString("port");
    if (address.isValid()) {
        addGroup(description, "name").addString(address.getRegName());
        addGroup(description, "ip").addString(address.getName());
        addGroup(description, "port_number").addInt(address.getPort());
        addGroup(description, "carrier").addString(address.getCarrierName());
    } else {
        Bottle& error = addGroup(description, "error");
        error.addInt(kPortNotKnown);
        error.addString("port not known");
    }
    return description;
}

std::string propertyReply(std::string_view name, std::string_view key, std::string_view values) {
    return NameServer::terminate(concat("port ", name, " property ", key, " = ", values, '\n'));
}

/// Whether the name is the prefix or lies below it: /a/b lies below /a, and /ab does not.
bool isWithin(std::string_view name, std::string_view prefix) {
    return prefix.empty() || name == prefix ||
           (name.starts_with(prefix) && (prefix.ends_with('/') || name[prefix.size()] == '/'));
}

/// Whether both ends speak the carrier, and are near enough to each other for it.
bool canRoute(const NameRecord& source, const NameRecord& target, std::string_view carrier) {
    const auto share = [&](std::string_view key) { return source.getPropertyText(key) == target.getPropertyText(key); };
    if (!source.hasPropertyValue("offers", carrier) || !target.hasPropertyValue("accepts", carrier)) {
        return false;
    }
    if (carrier == "local") {
        return share("ips") && share("process");
    }
    return carrier != "shmem" || share("ips");
}

/// The best first.
Arguments defaultCarriers() {
    static const std::string carriers[] = {"local", "shmem", "mcast", "udp", "tcp", "text"};
    return carriers;
}

} // namespace

void NameServer::addCommands() {
    textCommands.add("register", &NameServer::cmdRegister);
    textCommands.add("unregister", &NameServer::cmdUnregister);
    textCommands.add("query", &NameServer::cmdQuery);
    textCommands.add("help", &NameServer::cmdHelp);
    textCommands.add("set", &NameServer::cmdSet);
    textCommands.add("get", &NameServer::cmdGet);
    textCommands.add("check", &NameServer::cmdCheck);
    textCommands.add("match", &NameServer::cmdMatch);
    textCommands.add("list", &NameServer::cmdList);
    textCommands.add("route", &NameServer::cmdRoute);
    textCommands.add("gc", &NameServer::cmdGarbageCollect);
    textCommands.add("bot", &NameServer::cmdBot);
    textCommands.add("announce", &NameServer::cmdAnnounce);

    bottleCommands.add("list", &NameServer::botList);
    bottleCommands.add("query", &NameServer::botQuery);
    bottleCommands.add("version", &NameServer::botVersion);
    bottleCommands.add("set", &NameServer::botSet);
    bottleCommands.add("get", &NameServer::botGet);
}

std::string NameServer::apply(std::string_view text, const Address& remote) {
    const std::vector<std::string> words = ArgumentSplitter::split(text);
    if (words.size() < 2) {
        return "no command given";
    }
    const std::string& command = words[1];
    const Arguments arguments = Arguments(words).subspan(2);

    const Lock lock(mutex);
    if (std::string reply = textCommands.dispatch(*this, command, {remote.getName(), arguments}); !reply.empty()) {
        return reply;
    }
    const std::string reply = bottleCommands.dispatch(*this, command, arguments).toString();
    return reply.empty() ? "" : terminate(reply + '\n');
}

std::string NameServer::terminate(std::string_view text) { return concat(text, kEndLine); }

std::string NameServer::ensureTerminated(std::string_view reply) {
    const std::string_view lastLine = reply.substr(reply.rfind('\n') + 1);
    return lastLine == kEndLine ? std::string(reply) : terminate(concat(reply, '\n'));
}

std::string NameServer::cmdRegister(const Request& request) {
    const Arguments words = request.arguments;
    if (words.empty()) {
        return kNeedName;
    }
    const auto field = [words](std::size_t i) { return i < words.size() ? words[i] : std::string(kAutomatic); };
    // "..." reads as port 0, which is how an address leaves the number open.
    const Address suggestion(field(2), NetType::toInt(field(3)), field(1));
    const Registration made = addRegistration(toName(words[0]), suggestion, request.remoteHost);
    if (made.address.isValid()) {
        return terminate(textify(made.address));
    }
    // A client reads an address only from a line that begins with "registration", so a refusal is read as none.
    return terminate(made.refusal.empty() ? "" : concat(made.refusal, '\n'));
}

std::string NameServer::cmdUnregister(const Request& request) {
    if (request.arguments.empty()) {
        return kNeedName;
    }
    removeRegistration(toName(request.arguments[0]));
    return terminate({});
}

std::string NameServer::cmdQuery(const Request& request) {
    return request.arguments.empty() ? kNeedName : terminate(textify(lookUp(toName(request.arguments[0]))));
}

std::string NameServer::cmdHelp(const Request& /*request*/) { return terminate(kHelp); }

std::string NameServer::cmdSet(const Request& request) {
    const Arguments words = request.arguments;
    if (words.size() < 2) {
        return kNeedNameAndKey;
    }
    setProperty(toName(words[0]), words[1], words.subspan(2));
    return cmdGet(request);
}

std::string NameServer::cmdGet(const Request& request) {
    const Arguments words = request.arguments;
    if (words.size() < 2) {
        return "need exactly two arguments: the port name, and a key";
    }
    const std::string name = toName(words[0]);
    return propertyReply(name, words[1], findNameRecord(name).getPropertyText(words[1]));
}

std::string NameServer::cmdCheck(const Request& request) {
    const Arguments words = request.arguments;
    if (words.size() < 2) {
        return kNeedNameAndKey;
    }
    const std::string name = toName(words[0]);
    const std::string& key = words[1];
    const NameRecord& record = findNameRecord(name);
    std::string lines;
    for (const std::string& value : words.subspan(2)) {
        lines += concat("port ", name, " property ", key, " value ", value, " present ",
                        record.hasPropertyValue(key, value) ? "true" : "false", '\n');
    }
    return terminate(lines.empty() ? "\n" : lines);
}

std::string NameServer::cmdMatch(const Request& request) {
    const Arguments words = request.arguments;
    if (words.size() < 3) {
        return "need exactly three arguments: the port name, a key, and a prefix";
    }
    const std::string name = toName(words[0]);
    return propertyReply(name, words[1], findNameRecord(name).matchPropertyValues(words[1], words[2]));
}

std::string NameServer::cmdList(const Request& /*request*/) {
    std::string lines;
    for (const Address& address : listRegistrations()) {
        lines += textify(address);
    }
    return terminate(lines);
}

std::string NameServer::cmdRoute(const Request& request) {
    const Arguments words = request.arguments;
    if (words.size() < 2) {
        return terminate("need at least two arguments: the source port and the target port\n"
                         "(followed by an optional list of carriers in decreasing order of desirability)");
    }
    const std::string source = toName(words[0]);
    const std::string target = toName(words[1]);
    const Arguments carriers = words.size() > 2 ? words.subspan(2) : defaultCarriers();
    const auto best = std::ranges::find_if(carriers, [&](const std::string& carrier) {
        return canRoute(findNameRecord(source), findNameRecord(target), carrier);
    });
    const std::string route = best == carriers.end() ? target : concat(*best, ":/", target);
    return terminate(concat("port ", source, " route ", target, " = ", route, '\n'));
}

std::string NameServer::cmdGarbageCollect(const Request& /*request*/) { return terminate("No cleaning done.\n"); }

std::string NameServer::cmdBot(const Request& request) {
    const Arguments words = request.arguments;
    return words.empty() ? "" : bottleCommands.dispatch(*this, words[0], words.subspan(1)).toString();
}

std::string NameServer::cmdAnnounce(const Request& /*request*/) { return terminate("ok\n"); }

Bottle NameServer::botList(Arguments arguments) {
    const std::string prefix = arguments.empty() ? "" : toName(arguments[0]);
    Bottle reply;
    reply.addString("ports");
    for (const Address& address : listRegistrations()) {
        if (isWithin(address.getRegName(), prefix)) {
            reply.addList() = botify(address);
        }
    }
    return reply;
}

Bottle NameServer::botQuery(Arguments arguments) {
    return arguments.size() == 1 ? botify(lookUp(toName(arguments[0]))) : Bottle();
}

Bottle NameServer::botVersion(Arguments /*arguments*/) {
    Bottle reply;
    reply.addString("version");
    reply.addString(getVersionString());
    return reply;
}

Bottle NameServer::botSet(Arguments arguments) {
    if (arguments.size() < 2) {
        return {};
    }
    setProperty(toName(arguments[0]), toName(arguments[1]), arguments.subspan(2));
    return Bottle("ok");
}

Bottle NameServer::botGet(Arguments arguments) {
    if (arguments.size() != 2) {
        return {};
    }
    return Bottle(findNameRecord(toName(arguments[0])).getPropertyText(arguments[1]));
}

} // namespace vorn::os::impl
