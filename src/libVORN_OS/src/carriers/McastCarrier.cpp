#include <vorn/os/impl/McastCarrier.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/DgramTwoWayStream.h>
#include <vorn/os/impl/Election.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameProtocol.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

#include <ace/OS_NS_arpa_inet.h>

#include <array>
#include <cstdint>
#include <utility>

namespace vorn::os::impl {
namespace {

/// Follows the sender's name: the four parts of the group's address, then its port, high byte first.
using GroupHeader = std::array<std::uint8_t, 6>;

struct Caster {
    /// Never held while the network is used.
    std::mutex mutex;
    ElectionOf<McastCarrier> election;
};

/// Never destroyed, because ports close while the process ends.
Caster& caster() {
    static Caster& instance = *new Caster;
    return instance;
}

Address allocateGroup(const std::string& owner) {
    NameClient& names = NameClient::getNameClient();
    const std::string automatic(NameProtocol::kAutomatic);
    Address group = names.registerName(automatic, {automatic, 0, "mcast", automatic});
    if (!group.isValid()) {
        Logger::get().error("name server not responding helpfully, setting mcast name arbitrarily");
        return {"224.3.1.1", 11000, "mcast"};
    }
    names.send(concat(NameProtocol::kRequestPrefix, "set ", owner, " owns ", group.getRegName()));
    return group;
}

void releaseGroup(const Address& group) { NameClient::getNameClient().unregisterName(group.getRegName()); }

/// A receiver leaves TCP once it has joined the group, and hears nothing sent there before. So a sender stays until
/// its receiver has left, or has taken as long as the answer to a header may take: then what it sends may be lost
/// until the receiver joins, and it says so.
void awaitReceiver(Protocol& proto, const Address& group) {
    InputStream& connection = proto.getInputStream();
    PeerDeadline deadline(peer::kHandshake, [&connection] { connection.interrupt(); });
    std::array<char, 64> ignored{};
    while (connection.read(ignored) > 0) {
    }
    // Past the deadline of the whole handshake, the connection fails, and says nothing of this.
    if (deadline.disarm() && !CancellationScope::current().stop_requested()) {
        const Route& route = proto.getRoute();
        Logger::get().error(route.getToName(), " did not leave its connection within ", peer::kHandshake.count(),
                            " s of the header, as it does once it has joined ", group.toString(), ": what ",
                            route.getFromName(), " sends before it has joined is lost");
    }
}

} // namespace

McastCarrier::~McastCarrier() {
    if (key.empty()) {
        return;
    }
    WaitLock lock(caster().mutex);
    caster().election.remove(key, this);
    if (caster().election.getElect(key) == nullptr) {
        lock.unlock();
        releaseGroup(group);
    }
}

bool McastCarrier::isActive() const {
    const Lock lock(caster().mutex);
    return key.empty() || caster().election.getElect(key) == this;
}

bool McastCarrier::sendHeader(Protocol& proto) {
    if (!UdpCarrier::sendHeader(proto)) {
        return false;
    }
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "Adding extra mcast header");
    const std::string& owner = proto.getRoute().getFromName();
    const std::string wantedKey = concat(owner, "/net=", proto.getStreams().getLocalAddress().getName());
    if (!standFor(wantedKey, {})) {
        const Address allocated = allocateGroup(owner);
        standFor(wantedKey, allocated);
        if (group != allocated) {
            releaseGroup(allocated); // Another connection was quicker.
        }
    }
    VORN_DEBUG(log, "multicast key: ", key);

    GroupHeader header{};
    if (ACE_OS::inet_pton(AF_INET, group.getName().c_str(), header.data()) != 1 ||
        !std::in_range<std::uint16_t>(group.getPort())) {
        log.error("the name server gave no usable multicast address: ", group.toString());
        return false;
    }
    header[4] = group.getPort() / 256;
    header[5] = group.getPort() % 256;
    return proto.send({reinterpret_cast<const char*>(header.data()), header.size()});
}

/// Enters the election with the group of the elected sender or, when there is none, with `ownGroup` if that is valid.
/// Both happen in one step, so that the group cannot be given back in between.
bool McastCarrier::standFor(const std::string& wantedKey, const Address& ownGroup) {
    const Lock lock(caster().mutex);
    const McastCarrier* const elect = caster().election.getElect(wantedKey);
    if (elect != nullptr) {
        VORN_DEBUG(Logger::get(), "picking up peer mcast name");
    }
    group = elect != nullptr ? elect->group : ownGroup;
    if (group.isValid()) {
        key = wantedKey;
        caster().election.add(key, this);
    }
    return group.isValid();
}

bool McastCarrier::expectExtraHeader(Protocol& proto) {
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "Expecting extra mcast header");
    GroupHeader header{};
    if (NetType::readFull(proto.getInputStream(), {reinterpret_cast<char*>(header.data()), header.size()}) < 0) {
        log.error("problem with MCAST header");
        return false;
    }
    group = Address(concat(header[0], '.', header[1], '.', header[2], '.', header[3]), header[4] * 256 + header[5],
                    "mcast");
    VORN_DEBUG(log, "got mcast header ", group.toString());
    return true;
}

/// A sender that is not elected gets its socket too, so that nothing can fail when its turn comes.
bool McastCarrier::becomeMcast(Protocol& proto, bool sender) {
    auto stream = std::make_unique<DgramTwoWayStream>();
    if (!stream->join(group, sender, proto.getStreams().getLocalAddress())) {
        return false;
    }
    if (sender) {
        awaitReceiver(proto, group);
    }
    becomeDgram(proto, std::move(stream));
    return true;
}

} // namespace vorn::os::impl
