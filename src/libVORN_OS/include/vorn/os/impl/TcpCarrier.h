/*
 * Describes a carrier whose two modes differ by one flag, fixed at construction, that decides both
 * the name and whether messages are acknowledged.
 */
#pragma once

#include <vorn/os/impl/AbstractCarrier.h>

namespace vorn::os::impl {

/// Binary messages on the connection's own socket: "tcp" acknowledges each, "fast_tcp" none.
class TcpCarrier : public AbstractCarrier {
public:
    explicit TcpCarrier(bool acknowledged = true) : acknowledged(acknowledged) {}

    // Passes the flag on, so that a carrier made from a "fast_tcp" one is again "fast_tcp".
    std::unique_ptr<Carrier> create() const override { return std::make_unique<TcpCarrier>(acknowledged); }
    std::string_view getName() const override { return acknowledged ? "tcp" : "fast_tcp"; }
    std::string getHeader() const override;
    bool checkHeader(std::string_view header) const override;
    bool requireAck() const override { return acknowledged; }

    bool expectReplyToHeader(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override;

private:
    bool acknowledged;
};

} // namespace vorn::os::impl
