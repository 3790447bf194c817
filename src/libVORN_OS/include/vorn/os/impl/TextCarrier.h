#pragma once

#include <vorn/os/impl/TcpCarrier.h>

namespace vorn::os::impl {

/// Messages as lines of text, which a person can type: "text", and "text_ack" with acknowledgements and replies.
class TextCarrier final : public TcpCarrier {
public:
    explicit TextCarrier(bool acknowledged = false) : TcpCarrier(acknowledged) {}

    std::unique_ptr<Carrier> create() const override { return std::make_unique<TextCarrier>(requireAck()); }
    std::string_view getName() const override { return requireAck() ? "text_ack" : "text"; }
    std::string_view getSpecifierName() const { return requireAck() ? "CONNACK " : "CONNECT "; }
    std::string getHeader() const override { return std::string(getSpecifierName()); }
    bool checkHeader(std::string_view header) const override { return header == getSpecifierName(); }
    bool isTextMode() const override { return true; }
    std::string_view getAck() const override { return "<ACK>\r\n"; }
    bool supportReply() const override { return requireAck(); }
    /// A plain "text" sender reads no replies: one would be taken for part of the answer to its next port command.
    bool repliesToData() const override { return supportReply(); }

    bool sendHeader(Protocol& proto) override;
    bool expectReplyToHeader(Protocol& proto) override;
    bool sendIndex(Protocol& /*proto*/) override { return true; }
    bool expectAck(Protocol& proto) override;

    bool expectSenderSpecifier(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override;
    bool expectIndex(Protocol& /*proto*/) override { return true; }
};

} // namespace vorn::os::impl
