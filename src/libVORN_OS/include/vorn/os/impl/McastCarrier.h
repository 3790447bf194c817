#pragma once

#include <vorn/os/impl/UdpCarrier.h>

namespace vorn::os::impl {

/// After the handshake, messages travel in datagrams to a multicast group, which the name server allocates. The
/// connections that leave one port through one interface share a group. One of them is elected to send for all, and
/// when it closes the next takes over.
class McastCarrier final : public UdpCarrier {
public:
    /// The last sender of a group gives it back to the name server.
    ~McastCarrier() override;

    std::unique_ptr<Carrier> create() const override { return std::make_unique<McastCarrier>(); }
    std::string_view getName() const override { return "mcast"; }
    int getSpecifierCode() const override { return 1; }
    bool isActive() const override;
    /// The group is registered, and then said to be this port's.
    int getNameRequestsInHeader() const override { return 2; }

    bool sendHeader(Protocol& proto) override;
    bool expectReplyToHeader(Protocol& proto) override { return becomeMcast(proto, true); }
    bool expectExtraHeader(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override { return becomeMcast(proto, false); }

private:
    bool standFor(const std::string& wantedKey, const Address& ownGroup);
    bool becomeMcast(Protocol& proto, bool sender);

    /// Its registration name is the one that the name server knows it by.
    Address group;
    /// Empty unless this is a sender that stands for election.
    std::string key;
};

} // namespace vorn::os::impl
