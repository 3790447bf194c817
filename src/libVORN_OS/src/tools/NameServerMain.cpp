#include "NameServerMain.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/ConnectionReader.h>
#include <vorn/os/ConnectionWriter.h>
#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/Property.h>
#include <vorn/os/Time.h>
#include <vorn/os/impl/FallbackNameServer.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NameProtocol.h>
#include <vorn/os/impl/NameServer.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::os::impl {

namespace {

constexpr int kDefaultPort = 10000;
constexpr int kHighestPort = 65535;
/// Automatic port numbers start this far above the server's own.
constexpr int kBasePortOffset = 2;
constexpr double kHeartbeatSeconds = 60;

/// The registry, serving requests that arrive on its port, and telling that port's outputs of every change.
class MainNameServer final : public NameServer, public PortReaderCreator {
public:
    using NameServer::NameServer;

    void setEventPort(Port& port) { eventPort = &port; }
    PortReader* create() override;

protected:
    void onEvent(Bottle& event) override {
        if (eventPort != nullptr) {
            eventPort->write(event);
        }
    }

private:
    Port* eventPort = nullptr;
};

/// Serves the requests of one input connection.
class MainNameServerWorker final : public PortReader {
public:
    explicit MainNameServerWorker(MainNameServer& owner) : owner(owner) {}

    bool read(ConnectionReader& connection) override {
        std::string text = "?";
        if (connection.isTextMode()) {
            text = connection.expectText('\n');
        } else if (Bottle request; request.read(connection)) {
            text = request.toString();
        }
        const bool empty = text.empty();
        text.insert(0, NameProtocol::kRequestPrefix);
        if (!connection.isActive() || empty) {
            return true;
        }
        const Logger& log = Logger::get();
        VORN_DEBUG(log, "name server got message ", text);
        const Address remote = Address::fromContact(connection.getRemoteContact());
        VORN_DEBUG(log, "name server receiving from ", remote.toString());
        VORN_DEBUG(log, "name server request is ", text);
        std::string reply = owner.apply(text, remote);
        if (ConnectionWriter* writer = connection.getWriter(); writer != nullptr) {
            reply = reply.empty() ? NameServer::terminate(concat("unknown command ", text, '\n'))
                                  : NameServer::ensureTerminated(reply);
            VORN_DEBUG(log, "name server reply is ", reply);
            log.info(std::string_view(reply).substr(0, reply.find(concat('\n', NameProtocol::kEndLine))));
            writer->appendString(withCarriageReturns(reply), '\n');
        }
        return true;
    }

private:
    /// Every line goes out ending in "\r\n"; the writer adds the last one.
    static std::string withCarriageReturns(std::string_view text) {
        std::string result;
        for (const char character : text) {
            if (character == '\n') {
                result += '\r';
            }
            result += character;
        }
        return result;
    }

    MainNameServer& owner;
};

PortReader* MainNameServer::create() { return new MainNameServerWorker(*this); }

/// What the command line asks for. A port outside 0 to 65535 leaves it empty.
struct Settings {
    Address suggestion{std::string(NameProtocol::kAutomatic), 0};
    bool noauto = false;
    bool valid = true;
};

/// A decimal number, as the C library reads one: a word that is not one counts as 0.
std::optional<int> portFrom(const std::string& word) {
    long value = 0;
    const char* const end = word.data() + word.size();
    const char* start = word.data();
    while (start != end && (*start == ' ' || *start == '\t')) {
        ++start;
    }
    if (start != end && *start == '+') {
        ++start;
    }
    std::from_chars(start, end, value);
    if (value < 0 || value > kHighestPort || (start != end && *start == '-')) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

Settings readCommandLine(int argc, const char* const* argv) {
    Settings settings;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with("--")) {
            positional.emplace_back(argv[i]);
        }
    }
    if (!positional.empty()) {
        const std::string& portWord = positional.size() == 1 ? positional[0] : positional[1];
        const std::optional<int> port = portFrom(portWord);
        if (!port) {
            Logger::get().error("Port number out of range: ", portWord);
            settings.valid = false;
            return settings;
        }
        settings.suggestion =
            positional.size() == 1 ? settings.suggestion.addSocket("tcp", "...", *port) : Address(positional[0], *port);
    }
    Property options;
    options.fromCommandLine(argc, argv, false, true);
    settings.noauto = options.check("noauto");
    return settings;
}

/// Fills in what the command line left open from the configuration file and the defaults.
Address settle(Address suggestion, const NameConfig& config, bool fileRead) {
    if (fileRead && config.getAddress().isValid()) {
        if (suggestion.getName() == NameProtocol::kAutomatic) {
            suggestion = suggestion.addName(config.getAddress().getName());
        }
        if (suggestion.getPort() == 0) {
            suggestion = suggestion.addSocket("tcp", suggestion.getName(), config.getAddress().getPort());
        }
    }
    if (suggestion.getPort() == 0) {
        suggestion = suggestion.addSocket("tcp", suggestion.getName(), kDefaultPort);
    }
    if (suggestion.getName() == NameProtocol::kAutomatic) {
        suggestion = suggestion.addName(NameConfig::getHostName());
    }
    if (!NameConfig::isLocalName(suggestion.getName())) {
        Logger::get().info("Overriding non-local address for name server");
        suggestion = suggestion.addName(NameConfig::getHostName());
    }
    return suggestion;
}

[[noreturn]] void serve(MainNameServer& server, const Address& suggestion) {
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "Name server listening at ", suggestion.toString());
    std::printf("Name server can be browsed at http://%s:%d/\n", suggestion.getName().c_str(), suggestion.getPort());
    std::fflush(stdout);
    FallbackNameServer fallback(server);
    fallback.start();
    const Address bootstrap = FallbackNameServer::getAddress();
    server.registerName("fallback", bootstrap);
    log.info("Bootstrap server listening at ", bootstrap.toString());
    for (;;) {
        VORN_DEBUG(log, "name server running happily");
        Time::delay(kHeartbeatSeconds);
    }
}

} // namespace

int nameServerMain(int argc, const char* const* argv) {
    Network network;
    const Logger& log = Logger::get();
    const Settings settings = readCommandLine(argc, argv);
    if (!settings.valid) {
        return 1;
    }

    NameConfig config;
    const bool fileRead = config.fromFile();
    if (!fileRead && settings.noauto) {
        log.error("Could not find configuration file ", config.getConfigFileName());
        return 1;
    }
    const Address suggestion = settle(settings.suggestion, config, fileRead);

    auto server = std::make_unique<MainNameServer>(suggestion.getPort() + kBasePortOffset);
    const std::string name = config.getNamespace(false);
    server->registerName(name, suggestion);
    Port port;
    server->setEventPort(port);
    port.setReaderCreator(*server);
    if (!port.open(suggestion.addRegName(name).toContact(), false)) {
        log.error("Name server failed to start");
        log.error("Maybe it is already be running?");
        if (suggestion.getPort() > 0) {
            log.error("Or perhaps another service may already be running on port ", suggestion.getPort(), '?');
        }
        return 1;
    }

    // Only a server that runs is written down, so that a failed start leaves the file as it was.
    config.setAddress(suggestion);
    if (!config.toFile(false)) {
        log.error("Could not save configuration file ", config.getConfigFileName());
    }
    serve(*server, suggestion);
}

} // namespace vorn::os::impl
