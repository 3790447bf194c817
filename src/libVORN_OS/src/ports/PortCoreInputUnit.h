#pragma once

#include "PortCoreUnit.h"

#include <vorn/os/PortReader.h>
#include <vorn/os/impl/InputProtocol.h>
#include <vorn/os/impl/PortCommand.h>

#include <atomic>
#include <memory>

namespace vorn::os::impl {

/// Serves one incoming connection on a thread of its own: the handshake, then port commands and data.
class PortCoreInputUnit final : public PortCoreUnit {
public:
    /// Data goes to `localReader`, if there is one, in place of the core's reader.
    PortCoreInputUnit(PortCore& core, std::unique_ptr<InputProtocol> protocol, std::unique_ptr<PortReader> localReader);
    ~PortCoreInputUnit() override;

    bool start() override;

    bool isInput() const override { return true; }
    bool isConnectionless() const override { return connectionless; }
    std::uint64_t getLastHeard() const override { return lastHeard; }
    bool hasDelivered() const override { return delivered; }
    std::string_view getEnvelope() const override { return envelope; }
    std::optional<PendingHandshake> getHandshake() const override;
    Address getRemoteAddress() const override { return remote; }
    bool takeInArrivals() override;

private:
    void run() override;
    bool handshake();
    bool serveMessage();
    bool beginMessage();
    bool obey(ConnectionReader& reader);
    void readData(ConnectionReader& reader, OutputStream* os);
    void reverse();
    void closeProtocol();
    std::unique_ptr<InputProtocol> takeProtocol();

    std::string describeThread() const override;
    void disconnect(bool idle, const Patience& forPeer) override;
    void interruptProtocol() override;
    bool isOwnThread() const override;

    /// Used by the unit's thread. Others only interrupt it.
    std::unique_ptr<InputProtocol> protocol;
    std::unique_ptr<PortReader> localReader;
    PortCommand command;
    std::string envelope;
    std::atomic<bool> connectionless = false;
    std::atomic<std::uint64_t> lastHeard = 0;
    std::atomic<bool> delivered = false;
    /// While the handshake goes on, when it began; before it, the start of time; after it, the end of time.
    std::atomic<Clock::TimePoint> handshakeStart = Clock::TimePoint::min();
    const Address remote;
};

} // namespace vorn::os::impl
