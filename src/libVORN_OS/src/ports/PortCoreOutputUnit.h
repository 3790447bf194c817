#pragma once

#include "PortCorePacket.h"
#include "PortCoreUnit.h"

#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/OutputProtocol.h>

#include <memory>
#include <optional>

namespace vorn::os::impl {

/// Carries one outgoing connection. A message is written on the caller's thread, or in the background on one that the
/// unit starts when it is first needed. The protocol belongs to the thread that made the unit busy, and in the end to
/// the one that doomed it.
class PortCoreOutputUnit final : public PortCoreUnit {
public:
    enum class Outcome { skipped, sent, answered, failed };

    PortCoreOutputUnit(PortCore& core, std::unique_ptr<OutputProtocol> connection);
    ~PortCoreOutputUnit() override;

    using PortCoreUnit::announce;

    /// Waits for the connection to be free, and writes the message. After a failure the caller closes the unit.
    Outcome send(const PortCorePacket& packet);
    /// `send` in two halves, so that a message reaches every output before the acknowledgements are awaited. The
    /// first gives nothing while the message is under way, and the connection stays busy until `finishSend`.
    std::optional<Outcome> beginSend(const PortCorePacket& packet);
    Outcome finishSend(const PortCorePacket& packet);
    /// Has the message written by the unit's thread, unless the connection is busy.
    void sendInBackground(const std::shared_ptr<PortCorePacket>& packet);
    /// Whether a message is being written, or has yet to be let go of.
    bool isBusy() const;

    bool isInput() const override { return false; }
    bool isLog() const override { return logsTraffic; }

private:
    void run() override;
    std::shared_ptr<PortCorePacket> awaitPacket();

    Outcome sendHelper(const PortCorePacket& packet);
    std::optional<Outcome> beginHelper(const PortCorePacket& packet);
    Outcome finishHelper(const PortCorePacket& packet);
    Outcome outcomeOf(const PortCorePacket& packet) const;
    bool serialise(const PortCorePacket& packet);
    void sayGoodbye();

    void disconnect(bool idle, const Patience& forPeer) override;
    void interruptProtocol() override;

    std::unique_ptr<OutputProtocol> protocol;
    const bool logsTraffic;
    const bool connectionless;
    BufferedConnectionWriter buffer;

    // Guarded by `mutex`.
    std::shared_ptr<PortCorePacket> nextPacket;
    int heldPackets = 0;
};

} // namespace vorn::os::impl
