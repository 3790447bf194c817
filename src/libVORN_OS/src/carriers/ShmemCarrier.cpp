#include <vorn/os/impl/ShmemCarrier.h>

#include "ShmemHybridStream.h"
#include "src/connection/Resolve.h"

#include <vorn/os/impl/PeerLimits.h>

#include <utility>

namespace vorn::os::impl {

bool ShmemCarrier::becomeShmem(Protocol& proto, bool sender) {
    const Address meetingPlace = sender
                                     ? Address(proto.getStreams().getLocalAddress().getName(), proto.readHeaderNumber())
                                     : Address(kAnyInterface, 0);
    // The first connection stays open through the handshake, to tell a peer that is slow from one that is dead.
    const std::unique_ptr<TwoWayStream> opening = proto.giveStream();
    auto owned = std::make_unique<ShmemHybridStream>();
    ShmemHybridStream& stream = *owned;
    proto.takeStream(std::move(owned));
    if (stream.open(meetingPlace, sender, *opening) != 0) {
        return false;
    }
    if (sender) {
        return true;
    }
    opening->getOutputStream().write(StandardHeader::encode(stream.getLocalAddress().getPort()));
    opening->getOutputStream().flush();
    // A sender that keeps the first connection open and never meets on the second has the time of a binary start.
    return proto.beforeDeadline(peer::kHandshake, [&] { return stream.accept(*opening) == 0; });
}

} // namespace vorn::os::impl
