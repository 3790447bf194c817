/*
 * Writes messages to one outgoing connection, on the caller's thread or on the unit's own. `busy`
 * is the gate: `beginSend` or `sendInBackground` sets it under `mutex`, the protocol and `buffer`
 * are then used without the lock, and `endMessage` clears it. Both ways lead through `beginHelper`
 * and, if the message is still under way, `finishHelper`, which turn the result into an outcome.
 * After a failure the background thread takes the connection down itself, whereas a direct caller
 * is left to do so.
 */
#include "PortCoreOutputUnit.h"

#include "PortVisit.h"

#include <vorn/os/Portable.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/PortName.h>

#include <utility>

namespace vorn::os::impl {
namespace {

/// Tells the receiver what to do with a message.
PortCommand commandFor(const PortCorePacket& packet) {
    const bool wantsReply = packet.replyReader != nullptr;
    if (packet.envelope.empty()) {
        return wantsReply ? PortCommand('d', "") : PortCommand(0, "do");
    }
    // This envelope selects the admin command and is not sent itself; whether a reply is wanted
    // makes no difference.
    if (packet.envelope == "__ADMIN") {
        return {'a', ""};
    }
    // With the envelope `7 0.5`, a request gives `d 7 0.5` and a message without reply gives `do 7
    // 0.5`.
    return {0, concat(wantsReply ? "d " : "do ", packet.envelope)};
}

bool asksForLog(const Route& route) {
    // The carrier name is put into a made-up address so that `PortName` can parse it. A missing
    // `log` modifier and an empty one both count as no.
    return !PortName(route.getCarrierName() + "://test").getCarrierModifier("log").value_or("").empty();
}

} // namespace

// `protocol` is declared before the two flags, so they can be read from it here. Kept as
// constants, they can be asked for without touching a protocol that another thread is using.
PortCoreOutputUnit::PortCoreOutputUnit(PortCore& core, std::unique_ptr<OutputProtocol> connection)
    : PortCoreUnit(core),
      protocol(std::move(connection)),
      logsTraffic(asksForLog(protocol->getRoute())),
      connectionless(protocol->isConnectionless()) {
    setRoute(protocol->getRoute());
}

// The thread is joined here because `run` uses members of this class, which would be gone by the
// time the base is destroyed.
PortCoreOutputUnit::~PortCoreOutputUnit() { join(); }

PortCoreOutputUnit::Outcome PortCoreOutputUnit::send(const PortCorePacket& packet) {
    const std::optional<Outcome> outcome = beginSend(packet);
    return outcome ? *outcome : finishSend(packet);
}

std::optional<PortCoreOutputUnit::Outcome> PortCoreOutputUnit::beginSend(const PortCorePacket& packet) {
    {
        WaitLock lock(mutex);
        changed.wait(lock, [this] { return !busy || isDoomed(); });
        if (isDoomed()) {
            return Outcome::skipped;
        }
        // If the unit is doomed just after the check above, `takeDown` finds `busy` set and gives
        // this message its limited time to end.
        busy = true;
    }
    const std::optional<Outcome> outcome = beginHelper(packet);
    // An outcome means that no `finishSend` will follow, so the connection is freed here.
    if (outcome) {
        endMessage();
    }
    return outcome;
}

PortCoreOutputUnit::Outcome PortCoreOutputUnit::finishSend(const PortCorePacket& packet) {
    const Outcome outcome = finishHelper(packet);
    endMessage();
    return outcome;
}

void PortCoreOutputUnit::sendInBackground(const std::shared_ptr<PortCorePacket>& packet) {
    WaitLock lock(mutex);
    // There is room for one packet and no queue, so a message that finds the connection busy is
    // dropped for this output.
    if (busy || isDoomed()) {
        VORN_DEBUG(Logger::get(), "skipping connection tagged as sending something");
        return;
    }
    if (!isRunning()) {
        VORN_DEBUG(Logger::get(), "starting a thread for output");
        if (!start()) {
            return;
        }
    }
    busy = true;
    nextPacket = packet;
    ++heldPackets;
    lock.unlock();
    changed.notify_all();
}

bool PortCoreOutputUnit::isBusy() const {
    const Lock lock(mutex);
    // `heldPackets` outlasts `busy`: it covers the time between freeing the connection and letting
    // go of the packet.
    return busy || heldPackets > 0;
}

void PortCoreOutputUnit::run() {
    const PortVisit visit(core);
    while (std::shared_ptr<PortCorePacket> packet = awaitPacket()) {
        VORN_DEBUG(Logger::get(), "write something in background");
        // `doom` is asked only after a failure, and gives true only if no other thread has doomed
        // the unit, so the takedown happens once.
        const bool broken = sendHelper(*packet) == Outcome::failed && doom();
        // The connection is free before the message completes, so that a writer who waits for that is not skipped.
        endMessage();
        // This has to follow `endMessage`, since `takeDown` waits for `busy` to clear and this
        // thread would otherwise wait for itself.
        if (broken) {
            takeDown(Patience::forMessages(), Patience::forAnswers());
        }
        // Letting go may run the completion callback, so it happens before the lock is taken, and
        // before the count drops, which keeps `isBusy` true meanwhile.
        packet.reset();
        const Lock lock(mutex);
        --heldPackets;
    }
    VORN_DEBUG(Logger::get(), "PortCoreOutputUnit thread closing");
}

/// Gives null when the unit is doomed and nothing is left to write.
std::shared_ptr<PortCorePacket> PortCoreOutputUnit::awaitPacket() {
    WaitLock lock(mutex);
    changed.wait(lock, [this] { return nextPacket || isDoomed(); });
    // A packet stored before the doom is still handed out, so that its `busy` mark and its count
    // get cleared. The move leaves `nextPacket` null, and the next call waits again.
    return std::move(nextPacket);
}

PortCoreOutputUnit::Outcome PortCoreOutputUnit::sendHelper(const PortCorePacket& packet) {
    const std::optional<Outcome> outcome = beginHelper(packet);
    return outcome ? *outcome : finishHelper(packet);
}

/// Gives the outcome when the message is already done with.
std::optional<PortCoreOutputUnit::Outcome> PortCoreOutputUnit::beginHelper(const PortCorePacket& packet) {
    // A multicast sender that is not elected has nothing to do, and has not failed.
    if (!protocol->isActive()) {
        return Outcome::skipped;
    }
    if (!serialise(packet)) {
        return Outcome::failed;
    }
    // An object lent in this process is not shared with another receiver before this one has let it go.
    if (protocol->isLocal()) {
        protocol->write(buffer);
        return outcomeOf(packet);
    }
    // When this gives false there is nothing to finish, and the state of the streams alone decides
    // the outcome.
    if (!protocol->beginWrite(buffer)) {
        return protocol->checkStreams() ? Outcome::sent : Outcome::failed;
    }
    return std::nullopt;
}

PortCoreOutputUnit::Outcome PortCoreOutputUnit::finishHelper(const PortCorePacket& packet) {
    protocol->finishWrite(buffer);
    return outcomeOf(packet);
}

PortCoreOutputUnit::Outcome PortCoreOutputUnit::outcomeOf(const PortCorePacket& packet) const {
    // A reply that has arrived counts even if the streams have failed since, because they are not
    // checked in that case.
    if (packet.replyReader != nullptr && protocol->gotReply()) {
        return Outcome::answered;
    }
    return protocol->checkStreams() ? Outcome::sent : Outcome::failed;
}

bool PortCoreOutputUnit::serialise(const PortCorePacket& packet) {
    buffer.reset(protocol->isTextMode());
    if (protocol->isLocal()) {
        // A local receiver is given a pointer to the object, so nothing is serialised. The pointer
        // is null when the content is not a `Portable`.
        buffer.setReference(dynamic_cast<Portable*>(&packet.content));
        return true;
    }
    if (packet.replyReader != nullptr) {
        buffer.setReplyHandler(*packet.replyReader);
    }
    if (!packet.content.write(buffer)) {
        return false;
    }
    if (protocol->canEscape()) {
        // The command is written after the content but placed in the header, and only for
        // protocols that can carry commands.
        buffer.addToHeader();
        commandFor(packet).write(buffer);
    }
    return true;
}

void PortCoreOutputUnit::disconnect(bool idle, const Patience& forPeer) {
    const auto interrupt = [this] {
        const Lock lock(mutex);
        interruptProtocol();
    };
    // The steps below can block on the peer, so a deadline interrupts the protocol if they take
    // too long. It is disarmed before the close.
    PeerDeadline goodbye(forPeer.next(), interrupt);
    // `sayGoodbye` sends nothing over such a carrier, so the receiving port is asked by name to
    // drop its input.
    if (connectionless) {
        VORN_DEBUG(Logger::get(), "asking other side to close, it is connectionless");
        const Route names = getRoute();
        PortAdmin::disconnectInput(names.getToName(), names.getFromName(), true);
    }
    if (!idle) {
        // The writer still has the protocol, which therefore lives as long as the unit.
        interrupt();
        return;
    }
    sayGoodbye();
    goodbye.disarm();
    protocol->close();
}

void PortCoreOutputUnit::sayGoodbye() {
    if (connectionless || !protocol->canEscape() || !protocol->isOk()) {
        return;
    }
    buffer.reset(protocol->isTextMode());
    PortCommand(0, "q").write(buffer);
    protocol->write(buffer);
    if (protocol->isTextMode() && protocol->supportReply()) {
        // This read can block until the peer responds; the deadline set in `disconnect` bounds it.
        protocol->getInputStream().read();
    }
}

void PortCoreOutputUnit::interruptProtocol() { protocol->interrupt(); }

} // namespace vorn::os::impl
