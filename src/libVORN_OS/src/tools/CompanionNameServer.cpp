#include <vorn/os/impl/Companion.h>

#include "CommandWords.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PeerLimits.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vorn::os::impl {

using CommandWords::complain;
using CommandWords::printLines;

namespace {

constexpr std::string_view kRule = "=========================================================\n";

/// Puts a request to the name server's port, which answers it from its registry or not at all.
bool askInTime(const std::string& server, Bottle& command, Bottle& reply) {
    const CancellationScope scope(Clock::system().now() + peer::kNameRequest);
    return Network::write(server, command, reply);
}

void printHowToFind() { printLines({"If there is a long delay, try:\n", "  vorn conf --clean\n"}); }

void printWhereProblem() {
    NameConfig config;
    const bool fileRead = config.fromFile();
    printLines({"\n", kRule, "==\n", "== PROBLEM\n"});
    if (fileRead) {
        printLines({"== No valid address for a VORN name server is available.\n",
                    "== The following is the configured address:\n"});
        std::printf("==   host %s port number %d\n", config.getAddress().getName().c_str(),
                    config.getAddress().getPort());
        printLines({"But a name server was not found at this address.\n"});
    } else {
        printLines({"== No address for a VORN name server is available.\n",
                    "== A configuration file giving the location of the \n",
                    "== VORN name server is required, but was not found.\n"});
    }
    printLines({"==\n",
                "== SHORT SOLUTION\n",
                "== Do:\n",
                "== $ vorn detect --write\n",
                "==\n",
                "== DETAILED SOLUTION\n",
                "== To try to fix this problem automatically, do:\n",
                "== $ vorn detect --write\n",
                "== This will search your network for a nameserver\n",
                "== and then write the result to a configuration file.\n",
                "== If you know the address of the name server, you\n",
                "== can bypass this search by doing:\n",
                "== $ vorn conf [ip address] [port number]\n",
                "== If you would like to search the network for a\n",
                "== nameserver but *not* automatically update the\n",
                "== configuration file, do:\n",
                "== $ vorn detect\n",
                "== Or to determine the name of the required\n",
                "== configuration file for manual viewing/editing, do:\n",
                "== $ vorn conf\n",
                "==\n",
                kRule});
}

void printDetectProblem(const std::string& space) {
    printLines({"\n", kRule, "==\n", "== PROBLEM\n", "== No valid VORN name server was found.\n", "==\n", "== TIPS\n",
                "== #1 Make sure a VORN name server is running.\n", "== A command for starting the server is:\n",
                "== $ vorn server\n", "==\n", "== #2 Make sure the VORN name server is running in the\n",
                "== same namespace as you.  Your namespace is set as:\n"});
    std::printf("==   %s\n", space.c_str());
    printLines({"== You can change your namespace to /EXAMPLE by doing:\n", "==   vorn namespace /EXAMPLE\n",
                "== You can check your namespace by doing:\n", "==   vorn namespace\n", "==\n",
                "== #3 Find out the ip address and port number the VORN\n", "== name server is running on, and do:\n",
                "== $ vorn conf [ip address] [port number]\n",
                "== This information is printed out when the server is\n", "== started.\n", "==\n",
                "== #4 To determine the name of the required configuration\n",
                "== file for manual viewing/editing, do:\n", "== $ vorn conf\n",
                "== The simplest possible configuration file would look\n", "== like something this:\n",
                "==   192.168.0.1 10000\n", "==\n", kRule});
}

void printFound(const std::string& space, const Address& address, const NameClient& client) {
    printLines({"\n", kRule, "==\n", "== FOUND\n"});
    const char* host = address.getName().c_str();
    std::printf("== %s is available at ip %s port %d\n", space.c_str(), host, address.getPort());
    std::printf("== %s can be browsed at http://%s:%d/\n", space.c_str(), host, address.getPort());
    if (client.wasScanned() && !client.wasSaved()) {
        printLines({"== \n", "== WARNING\n", "== This address was found by scanning the network, but\n",
                    "== has not been saved to a configuration file.\n",
                    "== Regular VORN programs will not be able to use the \n",
                    "== name server until this address is saved.  To do so:\n", "==   vorn detect --write\n"});
    }
    if (client.wasSaved()) {
        printLines({"== \n", "== Address saved.\n", "== VORN programs will now be able to use the name server.\n"});
    }
    printLines({"== \n", kRule});
}

} // namespace

int Companion::cmdWhere(Arguments /*arguments*/) {
    NameConfig config;
    NameClient& client = NameClient::getNameClient();
    if (config.fromFile() && config.getAddress().getPort() >= 0) {
        std::printf("Looking for name server on %s, port number %d\n", config.getAddress().getName().c_str(),
                    config.getAddress().getPort());
        printHowToFind();
    }
    const std::string space = config.getNamespace(false);
    if (const Address address = client.queryName(space); address.isValid()) {
        const char* host = address.getName().c_str();
        std::printf("Name server %s is available at ip %s port %d\n", space.c_str(), host, address.getPort());
        std::printf("Name server %s can be browsed at http://%s:%d/\n", space.c_str(), host, address.getPort());
        return 0;
    }
    printWhereProblem();
    return 1;
}

int Companion::cmdDetect(Arguments arguments) {
    NameConfig config;
    NameClient& client = NameClient::getNameClient();
    config.fromFile();
    client.enableScan();
    if (!arguments.empty()) {
        if (arguments[0] != "--write") {
            Logger::get().error("Argument not understood");
            return 1;
        }
        client.enableSave();
    }
    if (config.getAddress().getPort() >= 0) {
        std::printf("Checking for name server at ip %s port %d\n", config.getAddress().getName().c_str(),
                    config.getAddress().getPort());
        printHowToFind();
    }
    const std::string space = config.getNamespace(false);
    const Address address = client.queryName(space);
    if (!address.isValid()) {
        printDetectProblem(space);
        return 1;
    }
    printFound(space, address, client);
    return 0;
}

int Companion::cmdConf(Arguments arguments) {
    NameConfig config;
    const std::string fileName = config.getConfigFileName();
    if (arguments.empty()) {
        std::printf("%s\n", fileName.c_str());
        return 0;
    }
    if (arguments.size() == 1) {
        if (arguments[0] != "--clean") {
            std::printf("Command not understood\n");
            return 1;
        }
        if (!config.toFile(true)) {
            std::fprintf(stderr, "Could not write %s\n", fileName.c_str());
            return 1;
        }
        std::printf("Cleared configuration file:\n  %s\n", fileName.c_str());
        return 0;
    }
    if (arguments.size() > 2) {
        std::printf("Command not understood\n");
        return 1;
    }
    config.fromFile();
    const Address previous = config.getAddress();
    config.setAddress(Address(arguments[0], std::atoi(arguments[1].c_str())));
    const bool written = config.toFile(false);
    NameConfig stored;
    stored.fromFile();
    const Address now = stored.getAddress();
    std::printf("Configuration file:\n  %s\n", fileName.c_str());
    if (previous.isValid()) {
        std::printf("Stored:\n  host %s port number %d\n", previous.getName().c_str(), previous.getPort());
    }
    if (!written) {
        std::fprintf(stderr, "Could not write %s\n", fileName.c_str());
        return 1;
    }
    if (!now.isValid()) {
        printLines({"is not valid!\n", "Expected:\n", "  vorn conf [ip address] [port number]\n", "For example:\n",
                    "  vorn conf 192.168.0.1 10000\n"});
        return 1;
    }
    std::printf("Now stores:\n  host %s port number %d\n", now.getName().c_str(), now.getPort());
    return 0;
}

int Companion::cmdName(Arguments arguments) {
    std::string text = "NAME_SERVER";
    for (const std::string& word : arguments) {
        text += ' ';
        text += word;
    }
    const std::string reply = NameClient::getNameClient().send(text, true);
    if (reply.empty()) {
        return complain("No name server answered\n");
    }
    std::printf("%s", reply.c_str());
    // The other words are answered whatever they find, and a failed registration is an answer without an address.
    const bool refused =
        !arguments.empty() && arguments[0] == "register" && !NameClient::extractAddress(reply).isValid();
    return refused ? 1 : 0;
}

int Companion::cmdNamespace(Arguments arguments) {
    NameConfig config;
    const std::string fileName = config.getConfigFileName(NameConfig::kNamespaceFile);
    if (!arguments.empty()) {
        std::printf("Setting namespace in: %s\n", fileName.c_str());
        std::printf("Remove this file to revert to the default namespace (/root)\n");
        if (!NameConfig::writeConfig(fileName, arguments[0])) {
            std::fprintf(stderr, "Could not write %s\n", fileName.c_str());
            return 1;
        }
    }
    std::string space = Bottle(NameConfig::readConfig(fileName)).get(0).asString();
    if (space.empty()) {
        std::printf("No namespace specified, using default\n");
        space = NameConfig::kDefaultNamespace;
    }
    std::printf("VORN namespace: %s\n", space.c_str());
    return 0;
}

int Companion::cmdClean(Arguments /*arguments*/) {
    const std::string space = NameConfig().getNamespace(false);
    NameClient& client = NameClient::getNameClient();
    Bottle command;
    command.addString("bot");
    command.addString("list");
    Bottle reply;
    std::printf("Requesting list of ports from name server\n");
    std::fflush(stdout);
    if (!askInTime(space, command, reply) || reply.size() == 0) {
        return complain("No name server answered\n");
    }
    const int count = reply.size() - 1;
    std::printf("Got %d port%s\n", count, count == 1 ? "" : "s");
    for (int i = 1; i < reply.size(); ++i) {
        const Value& entry = reply.get(i);
        if (!entry.isList()) {
            continue;
        }
        const std::string name = entry.find("name").asString();
        if (name.empty()) {
            continue;
        }
        if (name == "fallback" || name == space) {
            std::printf("Ignoring %s\n", name.c_str());
            continue;
        }
        const Contact contact = Contact::byConfig(*entry.asList());
        if (contact.getCarrier() == "mcast") {
            std::printf("Skipping mcast port %s...\n", name.c_str());
            continue;
        }
        const Address address = Address::fromContact(contact);
        std::printf("Pinging port %s...\n", name.c_str());
        std::fflush(stdout);
        if (address.isValid()) {
            if (const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address); connection != nullptr) {
                connection->close();
            } else {
                std::printf("No response, removing port %s\n", name.c_str());
                client.unregisterName(name);
            }
        }
    }
    std::printf("Giving name server a chance to do garbage collection:\n");
    const std::string collected = client.send("NAME_SERVER gc", true);
    std::printf("%s", collected.c_str());
    return collected.empty() ? complain("No name server answered\n") : 0;
}

} // namespace vorn::os::impl
