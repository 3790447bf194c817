#include <vorn/os/impl/FallbackNameClient.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NameProtocol.h>

#include <cstdio>

namespace vorn::os::impl {
namespace {

using namespace std::chrono_literals;

constexpr int kTries = 3;
constexpr int kMostOtherLines = 5;
constexpr auto kSilentWait = 250ms;
constexpr int kPolls = 20;
constexpr auto kPollInterval = 25ms;

/// Once the silent wait is over, draws a bar and fills a second one below it.
Address awaitAnswer(const FallbackNameClient& client, Clock& clock) {
    clock.sleepFor(kSilentWait);
    Address answer = client.getAddress();
    if (answer.isValid()) {
        return answer;
    }
    std::fprintf(stderr, "%s\n", std::string(2 * kPolls, '+').c_str());
    for (int poll = 0; poll < kPolls && !answer.isValid(); ++poll) {
        clock.sleepFor(kPollInterval);
        std::fputs("++", stderr);
        answer = client.getAddress();
    }
    std::fputs("\n", stderr);
    return answer;
}

} // namespace

Address FallbackNameClient::seek(Clock& clock) {
    const Logger& log = Logger::get();
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        log.info("Polling for name server (using multicast), try ", attempt, " of max ", kTries);
        FallbackNameClient client;
        client.start();
        if (Address answer = awaitAnswer(client, clock); answer.isValid()) {
            return answer;
        }
        log.info("No response to search for server");
    }
    return {};
}

Address FallbackNameClient::getAddress() const {
    const Lock lock(foundMutex);
    return found;
}

bool FallbackNameClient::threadInit() {
    serverName = NameConfig().getNamespace();
    group.join();
    group.sendLine(concat(NameProtocol::kRequestPrefix, "query ", serverName));
    return true;
}

void FallbackNameClient::run() {
    const Logger& log = Logger::get();
    for (int otherLines = 0; otherLines < kMostOtherLines; ++otherLines) {
        const std::string line = group.readLine();
        if (!group.isOk()) {
            return;
        }
        VORN_DEBUG(log, "Fallback name client got ", line);
        // The answers to other clients, who may be of another namespace, are heard too.
        const Address answer = NameClient::extractAddress(line);
        if (answer.isValid() && answer.getRegName() == serverName) {
            log.info("Received address ", answer.toString());
            const Lock lock(foundMutex);
            found = answer;
            return;
        }
    }
}

void FallbackNameClient::close() {
    group.interrupt();
    join();
}

} // namespace vorn::os::impl
