#pragma once

#include <vorn/os/impl/AbstractCarrier.h>

namespace vorn::os::impl {

/// After the handshake, messages, replies and acknowledgements travel through shared memory. Both ports must be on one
/// machine, belong to one user and have the same temporary folder.
class ShmemCarrier final : public AbstractCarrier {
public:
    std::unique_ptr<Carrier> create() const override { return std::make_unique<ShmemCarrier>(); }
    std::string_view getName() const override { return "shmem"; }
    static int getSpecifierCode() { return 14; }
    std::string getHeader() const override { return StandardHeader::announce(getSpecifierCode()); }
    bool checkHeader(std::string_view header) const override {
        return StandardHeader::announces(header, getSpecifierCode());
    }
    bool requireAck() const override { return true; }

    bool expectReplyToHeader(Protocol& proto) override { return becomeShmem(proto, true); }
    bool respondToHeader(Protocol& proto) override { return becomeShmem(proto, false); }

private:
    static bool becomeShmem(Protocol& proto, bool sender);
};

} // namespace vorn::os::impl
