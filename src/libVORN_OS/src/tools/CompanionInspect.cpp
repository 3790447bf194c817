#include <vorn/os/impl/Companion.h>

#include "CommandWords.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/ConnectionReader.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>
#include <vorn/os/ResourceFinder.h>
#include <vorn/os/Time.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/PortCore.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace vorn::os::impl {

using CommandWords::complain;

namespace {

constexpr std::string_view kRule = "=========================================================\n";
constexpr double kProbePause = 0.1;
constexpr int kWaitReportEvery = 10;

void printLines(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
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

std::string textOr(const Property& options, std::string_view key, std::string_view fallback) {
    const std::string text = options.find(key).asString();
    return text.empty() ? std::string(fallback) : text;
}

/// Reads one message of a connection into a `Bottle`, and remembers that it came.
class CompanionCheckHelper final : public PortReader {
public:
    bool read(ConnectionReader& connection) override {
        const bool ok = message.read(connection);
        received = true;
        return ok;
    }

    Bottle message;
    std::atomic<bool> received = false;
};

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
    return 0;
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
    if (!Network::write(space, command, reply) || reply.size() == 0) {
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

int Companion::probePort(std::string_view name, bool quiet) {
    const std::string text(name);
    const Address address = NameClient::getNameClient().queryName(name);
    if (!address.isValid()) {
        if (!quiet) {
            std::printf("Address of port %s is not valid\n", text.c_str());
        }
        return 2;
    }
    if (const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address); connection != nullptr) {
        connection->close();
        return 0;
    }
    if (!quiet) {
        std::printf("Cannot connect to port %s\n", text.c_str());
    }
    return 1;
}

int Companion::waitForPort(std::string_view name, bool quiet) {
    const std::string text(name);
    for (int attempt = 1;; ++attempt) {
        if (!quiet && attempt % kWaitReportEvery == 1) {
            std::fprintf(stderr, "Waiting for %s...\n", text.c_str());
        }
        const int probe = probePort(name, true);
        if (probe == 0) {
            return 0;
        }
        // A name server that starts meanwhile writes its address down; the client would not look again.
        if (probe == 2 && !NameClient::getNameClient().isLocalMode()) {
            NameClient::getNameClient().updateAddress();
        }
        Time::delay(kProbePause);
    }
}

int Companion::cmdExists(Arguments arguments) {
    if (arguments.size() == 1) {
        return probePort(arguments[0], true);
    }
    if (arguments.size() == 2) {
        return Network::isConnected(arguments[0], arguments[1], true) ? 0 : 1;
    }
    return complain("Please specify a port name\n");
}

int Companion::cmdWait(Arguments arguments) {
    if (arguments.size() != 1) {
        return complain("Please specify a port name\n");
    }
    return waitForPort(arguments[0], false);
}

int Companion::cmdPing(Arguments arguments) {
    if (arguments.size() != 1) {
        return complain("Please specify a port name\n");
    }
    const Logger& log = Logger::get();
    const std::string& name = arguments[0];
    const Address address = NameClient::getNameClient().queryName(name);
    if (!address.isValid()) {
        log.error("could not find port");
        return 1;
    }
    const std::unique_ptr<OutputProtocol> connection = Carriers::connect(address);
    if (connection == nullptr) {
        log.error("port found, but cannot connect");
        return 1;
    }
    if (!connection->open(Route("<ping>", name, "text_ack"))) {
        log.error("could not connect to port");
        return 1;
    }
    BufferedConnectionWriter writer(true);
    PortCommand(0, "*").write(writer);
    connection->getOutputStream().writeBlocks(writer.blocks());
    for (;;) {
        bool alive = true;
        const Bottle line(NetType::readLine(connection->getInputStream(), '\n', &alive));
        if (!alive || line.get(0).asString() == "<ACK>") {
            break;
        }
        std::printf("%s\n", line.toString().c_str());
    }
    connection->close();
    return 0;
}

int Companion::cmdCheck(Arguments /*arguments*/) {
    const Logger& log = Logger::get();
    const std::string rule(66, '=');
    log.info(rule);
    log.info("=== This is \"vorn check\"");
    log.info("=== It is a very simple sanity check for your installation");
    log.info("=== If it freezes, try deleting the file reported by \"vorn conf\"");
    log.info("=== Also, if you are mixing terminal types, e.g. bash/cmd.exe");
    log.info("=== on windows, make sure the \"vorn conf\" file is the same on each");
    log.info(rule);
    log.info("=== Trying to register some ports");

    NameClient& client = NameClient::getNameClient();
    CompanionCheckHelper helper;
    PortCore input;
    Address inputAddress = client.registerName("...");
    bool localMode = false;
    if (!inputAddress.isValid()) {
        log.info("=== NO NAME SERVER!  Switching to local, fake mode");
        Network::setLocalMode(true);
        inputAddress = client.registerName("...");
        localMode = true;
    }
    input.listen(inputAddress);
    input.setReadHandler(helper);
    input.start();
    PortCore output;
    const Address outputAddress = client.registerName("...");
    output.listen(outputAddress);
    output.start();
    Time::delay(1);

    log.info(rule);
    log.info("=== Trying to connect some ports");
    PortAdmin::connect(outputAddress.getRegName(), inputAddress.getRegName(), false);
    Time::delay(1);

    log.info(rule);
    log.info("=== Trying to write some data");
    constexpr int kCheckNumber = 42;
    Bottle number;
    number.addInt(kCheckNumber);
    output.send(number);
    Time::delay(1);

    log.info(rule);
    bool ok = false;
    for (int i = 0; i < 3 && !ok; ++i) {
        log.info("=== Trying to read some data");
        Time::delay(1);
        if (helper.received) {
            const int value = helper.message.get(0).asInt();
            log.info("*** Read number ", value);
            ok = value == kCheckNumber;
        }
    }
    log.info(rule);
    log.info("=== Trying to close some ports");
    input.close();
    output.close();
    Time::delay(1);
    if (!ok) {
        log.info("*** VORN seems broken.");
        return 1;
    }
    log.info(localMode ? "*** VORN seems okay, but there is no name server available." : "*** VORN seems okay!");
    return 0;
}

int Companion::cmdResource(Arguments arguments) {
    if (arguments.empty()) {
        printLines({"Looks for, and prints the complete path to, resource files.\n",
                    "Example usage (from Sollune project):\n", "   vorn resource --policy TAMO_ROOT --find tamo.ini\n",
                    "   vorn resource --policy TAMO_ROOT --find config --dir\n",
                    "   vorn resource --policy TAMO_ROOT --tamo tamo.ini --find tamo\n",
                    "   vorn resource --policy TAMO_ROOT --from config.ini --find tamo\n",
                    "   vorn resource --policy TAMO_ROOT --find tamo.ini --verbose 1\n",
                    "   vorn resource --policy TAMO_ROOT --TAMO_ROOT /path/to/tamo --find tamo.ini\n"});
        return 0;
    }
    const std::vector<const char*> argv = CommandWords::argumentVector(arguments);
    const int argc = static_cast<int>(arguments.size());
    ResourceFinder finder;
    finder.setVerbose(true);
    std::string result;
    if (finder.configure("", argc, argv.data(), false)) {
        Property options;
        options.fromCommandLine(argc, argv.data(), false, true);
        if (!options.check("find")) {
            return complain("Please specify a file to find, e.g. --find tamo.ini\n");
        }
        result = options.check("dir") ? finder.findPath(textOr(options, "find", "config"))
                                      : finder.findFile(textOr(options, "find", "tamo.ini"));
    }
    std::printf("%s\n", result.c_str());
    return result.empty() ? 1 : 0;
}

} // namespace vorn::os::impl
