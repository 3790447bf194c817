#include <vorn/os/impl/TextCarrier.h>

#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

namespace vorn::os::impl {

bool TextCarrier::sendHeader(Protocol& proto) {
    return proto.send(concat(getSpecifierName(), proto.getSenderText(), "\r\n"));
}

namespace {

/// What the port at the other end of a connection that this side opened sends back.
AnswerLines answerOf(Protocol& proto, std::string_view what, std::size_t bound) {
    return {proto.getMessageInput(), proto.getRoute().getToName(), proto.getStreams().getRemoteAddress(), what, bound};
}

} // namespace

bool TextCarrier::expectReplyToHeader(Protocol& proto) {
    return !requireAck() || answerOf(proto, "its greeting", peer::kMaxProtocolLine).next().has_value();
}

bool TextCarrier::expectAck(Protocol& proto) {
    if (!requireAck()) {
        return true;
    }
    // Lines of an answer that nobody read would otherwise be taken for the next message's reply. They may be as long
    // as a reply, so together with the acknowledgement they have a reply's bound.
    AnswerLines lines = answerOf(proto, "its acknowledgement", peer::kMaxTextMessage);
    for (std::optional<std::string> line = lines.next(); line; line = lines.next()) {
        if (line->ends_with("<ACK>")) {
            return true;
        }
    }
    return false;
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
