#include <vorn/os/impl/UdpCarrier.h>

#include <vorn/os/impl/DgramTwoWayStream.h>

#include <utility>

namespace vorn::os::impl {

bool UdpCarrier::expectReplyToHeader(Protocol& proto) {
    const Address remote(proto.getStreams().getRemoteAddress().getName(), proto.readHeaderNumber());
    auto stream = std::make_unique<DgramTwoWayStream>();
    // The number of the TCP port may be taken among the UDP ports. Nothing is ever sent back, so another will do.
    if (!remote.isValid() || !(stream->open(proto.getStreams().getLocalAddress(), remote) || stream->open(remote))) {
        return false;
    }
    becomeDgram(proto, std::move(stream));
    return true;
}

bool UdpCarrier::respondToHeader(Protocol& proto) {
    auto stream = std::make_unique<DgramTwoWayStream>();
    stream->ignoreStrangers();
    if (!stream->open(proto.getStreams().getRemoteAddress()) ||
        !proto.send(StandardHeader::encode(stream->getLocalAddress().getPort()))) {
        return false;
    }
    becomeDgram(proto, std::move(stream));
    return true;
}

bool UdpCarrier::expectIndex(Protocol& proto) {
    datagrams->reset(); // An index is always at the start of a packet.
    return proto.defaultExpectIndex() && datagrams->gather(proto.getMessageInput().getLimit());
}

void UdpCarrier::becomeDgram(Protocol& proto, std::unique_ptr<DgramTwoWayStream> stream) {
    datagrams = stream.get();
    proto.takeStream(std::move(stream));
}

} // namespace vorn::os::impl
