#pragma once

#include "Patience.h"

#include <vorn/os/Lock.h>
#include <vorn/os/PortInfo.h>
#include <vorn/os/impl/Route.h>
#include <vorn/os/impl/SlowHandshakes.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <vorn/os/Clock.h>
#include <vorn/os/impl/Address.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vorn::os::impl {

class PortCore;

/// One connection of a port. Any thread may call it.
///
/// A connection is removed by whichever thread dooms it first. That thread gives a message that is under way a limited
/// time to end, cuts the connection off and reports its removal. It never waits for the unit's thread, which may be
/// anywhere in the owner's code; the core joins that later, when the unit has finished.
class PortCoreUnit : public ThreadImpl {
public:
    virtual bool isInput() const = 0;
    /// Whether it is an output that gets recordings of what the port receives, in place of what it writes.
    virtual bool isLog() const { return false; }
    /// Whether it is the passing input of an administrative routine, which is neither counted nor reported.
    bool isAdministrative() const;
    /// Whether it is an input over a connectionless carrier, once its handshake is done. Its sender may have gone
    /// long ago without a word.
    virtual bool isConnectionless() const { return false; }
    /// An order among the inputs of a port: the one heard from longest ago gives the lowest.
    virtual std::uint64_t getLastHeard() const { return 0; }
    /// Whether a message has come from the input's peer since its handshake.
    virtual bool hasDelivered() const { return false; }
    /// The handshake of an input, while it goes on. One whose thread has yet to begin it counts as begun at the
    /// present, so that the port looks at it again and yet never counts the wait for a thread against its peer.
    virtual std::optional<PendingHandshake> getHandshake() const { return std::nullopt; }
    /// Where an input's peer is. The name it claims may be anybody's.
    virtual Address getRemoteAddress() const { return {}; }

    /// Of an input, empty until its handshake is done.
    Route getRoute() const;
    /// The envelope that came with the message being delivered, if any. For the unit's thread.
    virtual std::string_view getEnvelope() const { return {}; }
    /// A record of the connection, for a description or a report.
    PortInfo describe(std::string message) const;

    /// Whether the connection is gone or going.
    bool isDoomed() const { return doomed.stop_requested(); }
    /// Ends the waits that are made on behalf of this connection.
    const std::stop_token& getDoom() const { return doomToken; }
    /// Has a connectionless input take in the messages that have come, and then end by itself. Gives whether it will.
    virtual bool takeInArrivals() { return false; }
    /// Gives true to the first caller, who must go on to call `takeDown`.
    [[nodiscard]] bool doom() { return doomed.request_stop(); }
    void takeDown(const Patience& forMessage, const Patience& forPeer);
    /// Dooms the connection and takes it down, unless another thread is doing so.
    void close() override;

    /// Waits, until the deadline at most, for the removal to have been reported.
    void awaitRemoval(Clock::TimePoint deadline);
    /// Whether no thread has any business left in the unit.
    bool isFinished() const;
    /// Waits until a doomed unit has finished. From the deadline on, only the owner's code can hold it up.
    void awaitFinish(Clock::TimePoint deadline);

protected:
    explicit PortCoreUnit(PortCore& core) : core(core) {}

    /// Ends the opening of a connection that works, and reports it.
    void announce();
    /// Ends the opening of a connection that came to nothing.
    void abandonOpening() { settle(); }
    void setRoute(const Route& newRoute);

    /// Frees the connection after a message.
    void endMessage();

    /// Ends the connection of a doomed unit. `idle` tells that no message is under way, and none will be.
    virtual void disconnect(bool idle, const Patience& forPeer) = 0;
    /// Wakes whatever is blocked on the connection. `mutex` is held.
    virtual void interruptProtocol() = 0;
    /// Whether the calling thread serves the connection, and will close it by itself once it has answered.
    virtual bool isOwnThread() const { return false; }

    PortCore& core;

    /// Guards the members below, and the existence of the protocol. It is never held across a call that can block.
    mutable std::mutex mutex;
    std::condition_variable changed;
    /// Whether a message is under way. None starts once the unit is doomed.
    bool busy = false;

private:
    void settle();
    void tell(bool created);

    Route route;
    bool removed = false;

    std::stop_source doomed;
    const std::stop_token doomToken = doomed.get_token();

    /// The opening and the taking down, which may overlap. The later one to end reports the removal.
    std::atomic<int> unsettled = 2;
    bool announced = false;
};

} // namespace vorn::os::impl
