#pragma once

#include <vorn/os/impl/Carrier.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/StandardHeader.h>

namespace vorn::os::impl {

/// What most carriers do: the standard steps of `Protocol`, in binary, without acknowledgements.
class AbstractCarrier : public Carrier {
public:
    std::string toString() const override { return std::string(getName()); }
    void setParameters(std::string_view /*header*/) override {}

    bool isConnectionless() const override { return false; }
    bool canAccept() const override { return true; }
    bool canOffer() const override { return true; }
    bool isTextMode() const override { return false; }
    bool canEscape() const override { return true; }
    bool requireAck() const override { return false; }
    std::string_view getAck() const override { return StandardHeader::kAcknowledgement; }
    bool supportReply() const override { return !isConnectionless(); }
    bool repliesToData() const override { return true; }
    bool isLocal() const override { return false; }
    bool isActive() const override { return true; }

    bool prepareSend(Protocol& /*proto*/) override { return true; }
    bool sendHeader(Protocol& proto) override { return proto.sendCarrierHeader() && proto.sendSenderName(); }
    bool write(Protocol& proto, const SizedWriter& /*writer*/) override {
        return proto.sendIndex() && proto.sendContent();
    }
    bool sendIndex(Protocol& proto) override { return proto.defaultSendIndex(); }
    bool expectAck(Protocol& proto) override { return proto.defaultExpectAck(); }

    bool expectSenderSpecifier(Protocol& proto) override { return proto.defaultExpectSenderName(); }
    bool expectExtraHeader(Protocol& /*proto*/) override { return true; }
    bool expectIndex(Protocol& proto) override { return proto.defaultExpectIndex(); }
    bool sendAck(Protocol& proto) override { return proto.defaultSendAck(); }

    void interrupt() override {}
    void close() override {}
};

} // namespace vorn::os::impl
