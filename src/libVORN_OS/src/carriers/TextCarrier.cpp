#include <vorn/os/impl/TextCarrier.h>

#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

namespace vorn::os::impl {

bool TextCarrier::sendHeader(Protocol& proto) {
    return proto.send(concat(getSpecifierName(), proto.getSenderText(), "\r\n"));
}

bool TextCarrier::expectReplyToHeader(Protocol& proto) {
    bool greeted = true;
    if (requireAck()) {
        NetType::readLine(proto.getMessageInput(), '\n', &greeted);
    }
    return greeted;
}

bool TextCarrier::expectAck(Protocol& proto) {
    // Lines of an answer that nobody read would otherwise be taken for the next message's reply.
    bool alive = true;
    while (requireAck() && alive && !NetType::readLine(proto.getMessageInput(), '\n', &alive).ends_with("<ACK>")) {
    }
    return alive;
}

bool TextCarrier::expectSenderSpecifier(Protocol& proto) {
    VORN_DEBUG(Logger::get(), "TextCarrier::expectSenderSpecifier");
    NetType::LineEnd end{};
    const std::string sender = NetType::readLine(proto.getMessageInput(), peer::kMaxProtocolLine, end);
    if (end == NetType::LineEnd::tooLong) {
        NetType::dropOversized(proto.getMessageInput(), proto.getStreams().getRemoteAddress().toString(),
                               "its first line", peer::kMaxProtocolLine);
        return false;
    }
    proto.setRoute(proto.getRoute().addFromName(sender));
    return true;
}

bool TextCarrier::respondToHeader(Protocol& proto) {
    return proto.send(concat("Welcome ", proto.getRoute().getFromName(), "\r\n"));
}

} // namespace vorn::os::impl
