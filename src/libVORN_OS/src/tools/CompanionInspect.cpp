#include <vorn/os/impl/Companion.h>

#include "CommandWords.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/ConnectionReader.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>
#include <vorn/os/ResourceFinder.h>
#include <vorn/os/Time.h>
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

#include <atomic>
#include <cstdio>
#include <memory>

namespace vorn::os::impl {

using CommandWords::complain;
using CommandWords::printLines;

namespace {

constexpr double kProbePause = 0.1;
constexpr int kWaitReportEvery = 10;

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
    PeerDeadline answerLimit(peer::kAdminReply, [&connection] { connection->interrupt(); });
    BufferedConnectionWriter writer(true);
    PortCommand(0, "*").write(writer);
    connection->getOutputStream().writeBlocks(writer.blocks());
    AnswerLines lines(connection->getInputStream(), name, address, "its description", peer::kMaxTextMessage);
    bool answered = false;
    for (std::optional<std::string> line; !answered && (line = lines.next());) {
        const Bottle words(*line);
        answered = words.get(0).asString() == "<ACK>";
        if (!answered) {
            std::printf("%s\n", words.toString().c_str());
        }
    }
    // An answer that came as the deadline passed has come.
    const bool late = answerLimit.disarm() && !answered;
    connection->close();
    if (late && !answerLimit.unkept()) {
        log.error("port did not answer in time");
    } else if (!answered && !lines.overflowed()) {
        log.error("port hung up before the end of its description");
    }
    // Only the acknowledgement tells that the description is whole.
    return answered ? 0 : 1;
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
