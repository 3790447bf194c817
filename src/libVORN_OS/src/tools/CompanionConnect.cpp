#include <vorn/os/impl/Companion.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>

#include <cstdio>

namespace vorn::os::impl {

namespace {

/// Drops a leading "--persist", and tells whether there was one.
bool takePersist(Arguments& arguments) {
    if (!arguments.empty() && arguments[0] == "--persist") {
        arguments = arguments.subspan(1);
        return true;
    }
    return false;
}

/// Sends a request to the name server. Gives false when it could not be delivered.
bool askNameServer(Bottle& command, Bottle& reply) {
    const CancellationScope scope(Clock::system().now() + peer::kNameRequest);
    return Network::write(Network::getNameServerContact(), command, reply, false, false);
}

/// The text of a key's value, or "?" when there is none.
std::string textOr(const Value& entry, std::string_view key) {
    std::string text = entry.find(key).asString();
    return text.empty() ? "?" : text;
}

} // namespace

int Companion::cmdConnect(Arguments arguments) {
    const bool persistent = takePersist(arguments);
    if (arguments.size() != 2 && arguments.size() != 3) {
        if (persistent && arguments.size() < 2) {
            return subscribe(arguments.empty() ? std::string_view() : std::string_view(arguments[0]), {});
        }
        std::fprintf(stderr, "Currently must have two/three arguments, a sender port and receiver port (and an "
                             "optional protocol)\n");
        return 1;
    }
    const std::string& source = arguments[0];
    std::string destination = arguments[1];
    if (arguments.size() == 3) {
        destination = arguments[2] + ":/" + std::string(Network::withLeadingSlash(destination));
    }
    if (persistent) {
        return subscribe(source, destination);
    }
    return PortAdmin::connect(source, destination, false);
}

int Companion::cmdDisconnect(Arguments arguments) {
    const bool persistent = takePersist(arguments);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Must have two arguments, a sender port and receiver port\n");
        return 1;
    }
    if (persistent) {
        return unsubscribe(arguments[0], arguments[1]);
    }
    return PortAdmin::disconnect(arguments[0], arguments[1], false);
}

int Companion::subscribe(std::string_view source, std::string_view destination) {
    Bottle command;
    command.addString("subscribe");
    if (!source.empty()) {
        command.addString(source);
    }
    if (!destination.empty()) {
        command.addString(destination);
    }
    Bottle reply;
    const bool delivered = askNameServer(command, reply);
    const std::string head = reply.get(0).toString();
    if (head == "fail") {
        std::printf("Persistent connection operation failed.\n");
        return 1;
    }
    if (head == "subscriptions") {
        const Bottle entries = reply.tail();
        for (int i = 0; i < entries.size(); ++i) {
            const Value& entry = entries.get(i);
            if (!entry.isList()) {
                continue;
            }
            std::printf("Persistent connection %s -> %s", textOr(entry, "src").c_str(), textOr(entry, "dest").c_str());
            if (const std::string carrier = entry.find("carrier").asString(); !carrier.empty()) {
                std::printf(" (%s)", carrier.c_str());
            }
            std::printf("\n");
        }
        if (entries.size() == 0) {
            std::printf("No persistent connections.\n");
        }
        return 0;
    }
    if (!delivered) {
        std::fprintf(stderr, "No name server answered\n");
        return 1;
    }
    if (head != "ok") {
        std::printf("This name server does not support persistent connections.\n");
        return 1;
    }
    return 0;
}

int Companion::unsubscribe(std::string_view source, std::string_view destination) {
    Bottle command;
    command.addString("unsubscribe");
    command.addString(source);
    command.addString(destination);
    Bottle reply;
    askNameServer(command, reply);
    if (reply.get(0).toString() != "ok") {
        std::printf("Unsubscription failed.\n");
        return 1;
    }
    return 0;
}

} // namespace vorn::os::impl
