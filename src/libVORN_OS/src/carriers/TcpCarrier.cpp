/*
 * Announces one carrier code in the standard header, 3 when plain or 3 + 128 = 131 with
 * acknowledgements, and answers a header with the local port number.
 */
#include <vorn/os/impl/TcpCarrier.h>

namespace vorn::os::impl {
namespace {

constexpr int kCarrierCode = 3;
constexpr int kAcknowledgedBit = 128;

} // namespace

std::string TcpCarrier::getHeader() const {
    return StandardHeader::announce(kCarrierCode + (acknowledged ? kAcknowledgedBit : 0));
}

bool TcpCarrier::checkHeader(std::string_view header) const {
    return StandardHeader::announces(header, kCarrierCode) &&
           ((StandardHeader::announcedCode(header) & kAcknowledgedBit) != 0) == acknowledged;
}

// The number's value is not used, but it has to be taken off the stream before what follows it can
// be read.
bool TcpCarrier::expectReplyToHeader(Protocol& proto) { return proto.readHeaderNumber() != -1 && proto.checkStreams(); }

bool TcpCarrier::respondToHeader(Protocol& proto) {
    return proto.send(StandardHeader::encode(proto.getStreams().getLocalAddress().getPort()));
}

} // namespace vorn::os::impl
