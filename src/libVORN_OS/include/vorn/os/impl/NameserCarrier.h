#pragma once

#include <vorn/os/impl/TcpCarrier.h>

#include <string>

namespace vorn::os::impl {

/// Lets a port take a name client's bare request lines, which begin with "NAME_SERVER ", as text messages without
/// that word. As a sender it writes such lines.
class NameserCarrier final : public TcpCarrier {
public:
    NameserCarrier() : TcpCarrier(false) {}

    std::unique_ptr<Carrier> create() const override { return std::make_unique<NameserCarrier>(); }
    std::string_view getName() const override { return "name_ser"; }
    static std::string_view getSpecifierName();
    std::string getHeader() const override { return std::string(getSpecifierName()); }
    bool checkHeader(std::string_view header) const override { return header == getSpecifierName(); }
    bool isTextMode() const override { return true; }
    bool canEscape() const override { return false; }
    bool supportReply() const override { return false; }

    bool sendHeader(Protocol& proto) override { return proto.sendCarrierHeader(); }
    bool expectReplyToHeader(Protocol& /*proto*/) override { return true; }
    bool sendIndex(Protocol& proto) override;

    bool expectSenderSpecifier(Protocol& proto) override;
    /// Reads the first request line.
    bool expectExtraHeader(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override;
    bool expectIndex(Protocol& /*proto*/) override { return true; }

private:
    bool firstSend = true;
    /// The first request line, from the handshake until the stream takes it.
    std::string firstLine;
};

} // namespace vorn::os::impl
