#pragma once

#include <vorn/os/impl/AbstractCarrier.h>

namespace vorn::os::impl {

class DgramTwoWayStream;

/// After the handshake, messages travel in datagrams to one receiver. Each arrives whole or not at all.
class UdpCarrier : public AbstractCarrier {
public:
    std::unique_ptr<Carrier> create() const override { return std::make_unique<UdpCarrier>(); }
    std::string_view getName() const override { return "udp"; }
    virtual int getSpecifierCode() const { return 0; }
    std::string getHeader() const override { return StandardHeader::announce(getSpecifierCode()); }
    bool checkHeader(std::string_view header) const override {
        return StandardHeader::announces(header, getSpecifierCode());
    }
    bool isConnectionless() const override { return true; }

    bool expectReplyToHeader(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override;
    bool expectIndex(Protocol& proto) override;

protected:
    /// Closes the connection's TCP stream and goes on with the datagrams.
    void becomeDgram(Protocol& proto, std::unique_ptr<DgramTwoWayStream> stream);

private:
    /// Owned by the protocol.
    DgramTwoWayStream* datagrams = nullptr;
};

} // namespace vorn::os::impl
