#include "LocalCarrier.h"

#include <vorn/os/Lock.h>

#include <map>

namespace vorn::os::impl {
namespace {

/// The senders of this process that are waiting for their receivers. A pair finds each other by the TCP connection
/// between them, so a header that comes from anywhere else finds nobody.
class LocalCarrierManager {
public:
    /// Never destroyed, because ports connect while the process ends.
    static LocalCarrierManager& get() {
        static LocalCarrierManager& manager = *new LocalCarrierManager;
        return manager;
    }

    static std::string keyOf(const Address& senderEnd, const Address& receiverEnd) {
        return concat(senderEnd.toString(), ' ', receiverEnd.toString());
    }

    void announce(const std::string& key, std::shared_ptr<LocalLoan> loan) {
        const Lock lock(mutex);
        waiting[key] = std::move(loan);
    }

    /// Gives null when no such sender is waiting.
    std::shared_ptr<LocalLoan> take(const std::string& key) {
        const Lock lock(mutex);
        const auto entry = waiting.extract(key);
        return entry ? std::move(entry.mapped()) : nullptr;
    }

private:
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<LocalLoan>> waiting;
};

} // namespace

bool LocalCarrier::sendHeader(Protocol& proto) {
    LocalCarrierManager& manager = LocalCarrierManager::get();
    const std::string key =
        LocalCarrierManager::keyOf(proto.getStreams().getLocalAddress(), proto.getStreams().getRemoteAddress());
    loan = std::make_shared<LocalLoan>();
    manager.announce(key, loan);
    if (AbstractCarrier::sendHeader(proto)) {
        // The receiver closes the socket once it has looked for this sender, whether or not it found it.
        proto.getInputStream().read();
    }
    return manager.take(key) == nullptr;
}

bool LocalCarrier::expectExtraHeader(Protocol& proto) {
    loan = LocalCarrierManager::get().take(
        LocalCarrierManager::keyOf(proto.getStreams().getRemoteAddress(), proto.getStreams().getLocalAddress()));
    return loan != nullptr;
}

bool LocalCarrier::becomeLocal(Protocol& proto, bool sender) {
    proto.takeStream(std::make_unique<LocalCarrierStream>(loan, sender));
    return true;
}

bool LocalCarrier::write(Protocol& /*proto*/, const SizedWriter& writer) {
    const Logger& log = Logger::get();
    Portable* const object = writer.getReference();
    if (object == nullptr) {
        log.error("local send failed - no object");
        return true;
    }
    VORN_DEBUG(log, "local send: send ref");
    VORN_DEBUG(log, "local send: wait receipt");
    if (loan->lend(*object)) {
        VORN_DEBUG(log, "local send: received");
    } else {
        log.error("local send failed - write without peer");
    }
    return true;
}

bool LocalCarrier::expectIndex(Protocol& proto) {
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "local recv: wait send");
    Portable* const object = loan->awaitOffer();
    VORN_DEBUG(log, "local recv: got send");
    if (object == nullptr) {
        VORN_DEBUG(log, "local recv: shutdown");
        proto.getInputStream().interrupt();
        return false;
    }
    VORN_DEBUG(log, "local recv: received");
    proto.setReference(object);
    return true;
}

void LocalCarrierStream::endPacket() {
    if (!sender) {
        loan->giveBack();
    }
}

void LocalCarrierStream::interrupt() {
    done = true;
    loan->end();
}

void LocalCarrierStream::close() {
    interrupt();
    endPacket();
}

} // namespace vorn::os::impl
