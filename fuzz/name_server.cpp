// Applies each line of the input to one name server, and checks what it hands out.

#include "support/Fuzz.h"

#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/NameServer.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace vorn::os;
using namespace vorn::os::impl;

namespace {

/// Leaves five port numbers to each host, so that short inputs run out of them.
constexpr int kBasePort = 65495;

/// Keeps its own list of the registered names, from the events.
class WatchedServer : public NameServer {
public:
    WatchedServer() : NameServer(kBasePort) {}

    // A name enters with an empty, invalid address, which marks it as new until fuzzOne() has
    // asked the server for the real one.
    std::map<std::string, Address> known;

private:
    void onEvent(Bottle& event) override {
        const std::string name = event.get(1).asString();
        const bool added = event.get(0).asVocab() == Vocab::encode("add");
        // An "add" must bring a name that is not yet known, and any other event must remove one
        // that is.
        require(added ? known.emplace(name, Address()).second : known.erase(name) == 1);
    }
};

// The fifth word of a command is its port number. "a b c d" has none and "a b c d ..." leaves it
// open, so the server chooses; "a b c d 7" fixes it.
bool leavesPortOpen(const std::string& command) {
    const std::vector<std::string> words = ArgumentSplitter::split(command);
    return words.size() < 5 || words[4] == "...";
}

void checkNewcomer(const WatchedServer& server, const Address& address) {
    require(address.getPort() >= kBasePort && address.getPort() <= 65535);
    // The newcomer is already in the map, but its entry is still empty and so does not clash with
    // itself. That is why the address is stored only after this check.
    require(std::ranges::none_of(server.known, [&](const auto& other) {
        return other.second.getName() == address.getName() && other.second.getPort() == address.getPort();
    }));
}

} // namespace

void fuzzOne(std::string_view input) {
    Logger::get().setVerbosity(-1);
    WatchedServer server;
    const Address remote("10.0.0.5", 4242);
    std::istringstream lines{std::string(input)};
    for (std::string command; std::getline(lines, command);) {
        const std::string reply = server.apply("NAME_SERVER " + command, remote);
        // The added line break lets a reply that consists of the end marker alone pass as well.
        require(('\n' + NameServer::ensureTerminated(reply)).ends_with("\n*** end of message"));
        for (auto& [name, address] : server.known) {
            if (!address.isValid()) {
                const Address given = server.queryName(name);
                require(given.isValid() && given.getRegName() == name);
                // Only numbers that the server chose must be unique, since a command may name a
                // port that is already taken.
                if (leavesPortOpen(command)) {
                    checkNewcomer(server, given);
                }
                address = given;
            }
        }
    }
    const std::string listing = server.apply("NAME_SERVER list", remote);
    // The listing has one line for each name, so a missed event or a forgotten entry shows as a
    // difference in the counts.
    require(static_cast<std::size_t>(std::ranges::count(listing, '\n')) == server.known.size());
}
