#include <vorn/os/impl/NameClient.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/FallbackNameClient.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NameProtocol.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/TcpFace.h>
#include <vorn/os/impl/Text.h>

#include <ace/OS_NS_unistd.h>

namespace vorn::os::impl {

namespace {

using NameProtocol::kAutomatic;
using NameProtocol::kRequestPrefix;

constexpr std::string_view kCarriers = "tcp text text_ack udp mcast shmem name_ser";
constexpr std::string_view kScanning = "no connection to nameserver, scanning mcast";

/// Where the fields stand in "registration name /a ip 10.0.0.2 port 10002 type tcp".
enum RegistrationWord : std::size_t { WORD_NAME = 2, WORD_HOST = 4, WORD_PORT = 6, WORD_CARRIER = 8 };

std::string_view orAutomatic(std::string_view field) { return field.empty() ? kAutomatic : field; }

bool checkWord(std::string_view word) {
    const bool acceptable = NameProtocol::isOneWord(word);
    if (!acceptable) {
        Logger::get().error("A name may not hold blanks or control characters: \"", word, '"');
    }
    return acceptable;
}

/// A backslash at the end of a line joins the end line to it, and one usage text has it on its own last line.
bool endsReply(std::string_view line) {
    return (line.size() > 1 && line.front() == '*') || line.ends_with(NameProtocol::kEndLine);
}

/// What to add to a request so that the server answers it. After a closing backslash the server would wait for the
/// rest of the line, and a request that holds nothing after its first word reaches it as an empty line, which it
/// leaves unanswered.
std::string_view completion(std::string_view request) {
    if (request.ends_with('\\')) {
        return " ";
    }
    // The server reads "NAME_SERVER" and one blank, and needs something after them.
    const std::string_view word = kRequestPrefix.substr(0, kRequestPrefix.size() - 1);
    if (request == word) {
        return "  ";
    }
    return request == kRequestPrefix ? " " : "";
}

/// Sends the request and adds the lines of its answer to `reply`. Gives false when the server is lost before the last.
/// A list of every port is one line, so that only the answer as a whole has a bound.
bool converse(OutputProtocol& server, const Address& where, std::string_view request, bool multi, std::string& reply) {
    server.getOutputStream().writeLine(concat(request, completion(request)));
    AnswerLines lines(server.getInputStream(), "the name server", where, "its answer", peer::kMaxTextMessage);
    bool alive = true;
    while (multi && alive) {
        const std::optional<std::string> line = lines.next();
        alive = line && server.checkStreams();
        if (alive) {
            reply += *line + '\n';
            multi = !endsReply(*line);
        }
    }
    VORN_DEBUG(Logger::get(), "<<< received from nameserver: ", reply);
    return alive;
}

/// Connects to the server. The request on this connection and its answer share the deadline, which a search for the
/// server before it does not eat into.
std::unique_ptr<OutputProtocol> connectInTime(const Address& server, std::optional<CancellationScope>& deadline) {
    deadline.reset();
    deadline.emplace(Clock::system().now() + peer::kNameRequest);
    return TcpFace().write(server);
}

} // namespace

NameClient::NameClient(Search search) : search(std::move(search)), process(NetType::toString(ACE_OS::getpid())) {}

NameClient::~NameClient() = default;

NameClient& NameClient::getNameClient() {
    static auto* const client = new NameClient([] { return FallbackNameClient::seek(); });
    return *client;
}

Address NameClient::queryName(std::string_view name) { return ask("query", name); }

Address NameClient::unregisterName(std::string_view name) { return ask("unregister", name); }

Address NameClient::ask(std::string_view command, std::string_view name) {
    return !name.empty() && checkWord(name) ? probe(concat(kRequestPrefix, command, ' ', name)) : Address();
}

Address NameClient::registerName(std::string_view name, const Address& suggestion) {
    if (!checkWord(name)) {
        return {};
    }
    std::string request = concat(kRequestPrefix, "register ", orAutomatic(name));
    if (suggestion.isValid()) {
        if (!checkWord(suggestion.getCarrierName()) || !checkWord(suggestion.getName())) {
            return {};
        }
        const std::string port = suggestion.getPort() == 0 ? "" : NetType::toString(suggestion.getPort());
        request += concat(' ', orAutomatic(suggestion.getCarrierName()), ' ', orAutomatic(suggestion.getName()), ' ',
                          orAutomatic(port));
    }
    Address result = probe(request);
    if (result.isValid()) {
        const auto set = [&](std::string_view key, std::string_view values) {
            send(concat(kRequestPrefix, "set ", result.getRegName(), ' ', key, ' ', values), false);
        };
        set("offers", kCarriers);
        set("accepts", kCarriers);
        set("ips", NameConfig::getInterfaceAddresses());
        set("process", process);
    }
    return result;
}

Address NameClient::extractAddress(std::string_view text) {
    const std::vector<std::string> words = ArgumentSplitter::split(text);
    if (words.size() <= WORD_CARRIER || words[0] != "registration") {
        return {};
    }
    return {words[WORD_HOST], NetType::toInt(words[WORD_PORT]), words[WORD_CARRIER], words[WORD_NAME]};
}

std::string NameClient::send(std::string_view text, bool multi) {
    const Address server = getAddress();
    VORN_DEBUG(Logger::get(), "sending to nameserver: ", text);
    if (localMode) {
        return getLocalServer().apply(text, {"127.0.0.1", 10000}) + '\n';
    }

    VORN_DEBUG(Logger::get(), "connecting to ", server.toString());
    std::optional<CancellationScope> deadline;
    std::unique_ptr<OutputProtocol> connection = connectInTime(server, deadline);
    if (connection == nullptr) {
        connection = connectAfterSearch(deadline);
    }
    std::string reply;
    if (connection == nullptr || converse(*connection, server, text, multi, reply)) {
        return reply;
    }

    // A server that hangs up or stays silent counts as gone: it is searched for, and asked once more.
    connection.reset();
    connection = connectAfterSearch(deadline);
    if (connection == nullptr) {
        return {};
    }
    converse(*connection, getAddress(), text, multi, reply);
    return reply;
}

std::unique_ptr<OutputProtocol> NameClient::connectAfterSearch(std::optional<CancellationScope>& deadline) {
    const Logger& log = Logger::get();
    // A server that is up but busy would otherwise be taken for one that is not running.
    if (CancellationScope::current().stop_requested() && !CancellationScope::deadlineUnkept()) {
        log.info("The name server at ", getAddress().toString(), " did not answer in time");
    }
    log.info("No connection to nameserver");
    if (!scanAllowed) {
        log.info("*** try running: vorn detect ***");
        return nullptr;
    }
    log.info(kScanning);
    scanned = true;
    const Address found = search ? search() : Address();
    if (!found.isValid()) {
        return nullptr;
    }
    adopt(found);
    std::unique_ptr<OutputProtocol> connection = connectInTime(found, deadline);
    if (connection == nullptr) {
        log.error(kScanning);
    }
    return connection;
}

void NameClient::adopt(const Address& found) {
    const Lock lock(mutex);
    address = found;
    if (!saveRequested) {
        return;
    }
    NameConfig config;
    config.setAddress(found);
    if (config.toFile()) {
        saved = true;
    } else {
        Logger::get().error("Could not save configuration file ", config.getConfigFileName());
    }
}

Address NameClient::getAddress() {
    setup();
    const Lock lock(mutex);
    return address;
}

void NameClient::setup() {
    const Lock lock(mutex);
    if (localMode || setupDone) {
        return;
    }
    if (!readAddress()) {
        Logger::get().error("Cannot find name server");
    }
    VORN_DEBUG(Logger::get(), "name server address is ", address.toString());
    setupDone = true;
}

bool NameClient::updateAddress() {
    const Lock lock(mutex);
    return readAddress();
}

bool NameClient::readAddress() {
    NameConfig config;
    const bool found = config.fromFile();
    address = config.getAddress();
    return found;
}

NameServer& NameClient::getLocalServer() {
    const Lock lock(mutex);
    if (localServer == nullptr) {
        localServer = std::make_unique<NameServer>();
    }
    return *localServer;
}

} // namespace vorn::os::impl
