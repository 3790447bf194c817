#include "PortCoreInputUnit.h"

#include "PortVisit.h"
#include "TextAnswer.h"
#include "src/carriers/LoanReader.h"

#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortCore.h>
#include <vorn/os/impl/PortName.h>

#include <cstdio>
#include <utility>

namespace vorn::os::impl {
namespace {

thread_local const PortCoreInputUnit* servedUnit = nullptr;

void answerWithHelp(OutputStream* os) {
    answer(os, {
                   "This is a VORN port.  Here are the commands it responds to:",
                   "*       Gives a description of this port",
                   "d       Signals the beginning of input for the port's owner",
                   R"(do      The same as "d" except replies should be suppressed ("data-only"))",
                   "q       Disconnects",
                   "i       Interrupt parent process (unix only)",
                   "r       Reverse connection type to be a reader",
                   "/port   Requests to send output to /port",
                   "!/port  Requests to stop sending output to /port",
                   "~/port  Requests to stop receiving input from /port",
                   "a       Signals the beginning of an administrative message",
                   "?       Gives this help",
               });
}

void answerNotUnderstood(OutputStream* os) {
    answer(os, {"Port command not understood.", "Type d to send data to the port's owner.", "Type ? for help."});
}

/// What follows the first characters of a command.
std::string_view after(std::string_view text, std::size_t count) { return text.substr(std::min(count, text.size())); }

} // namespace

PortCoreInputUnit::PortCoreInputUnit(PortCore& core, std::unique_ptr<InputProtocol> protocol,
                                     std::unique_ptr<PortReader> localReader)
    : PortCoreUnit(core),
      protocol(std::move(protocol)),
      localReader(std::move(localReader)),
      remote(this->protocol->getStreams().getRemoteAddress()) {}

PortCoreInputUnit::~PortCoreInputUnit() { join(); }

bool PortCoreInputUnit::start() {
    VORN_DEBUG(Logger::get(), "new input connection to ", core.getName(), " starting");
    const bool started = launch();
    VORN_DEBUG(Logger::get(), "new input connection to ", core.getName(), started ? " started ok" : " failed to start");
    if (!started) {
        handshakeStart = Clock::TimePoint::max();
        abandonOpening();
        close();
    }
    return started;
}

void PortCoreInputUnit::run() {
    const PortVisit visit(core);
    servedUnit = this;
    if (handshake()) {
        announce();
        while (serveMessage()) {
            endMessage();
        }
        endMessage();
    } else {
        abandonOpening();
    }
    close();
    closeProtocol();
    localReader.reset();
}

std::optional<PendingHandshake> PortCoreInputUnit::getHandshake() const {
    const Clock::TimePoint start = handshakeStart;
    if (start == Clock::TimePoint::min()) {
        const Clock::TimePoint now = Clock::system().now();
        return PendingHandshake{.begun = now, .slowFrom = now + peer::kSlowHandshake, .received = 0, .lastHeard = now};
    }
    if (start == Clock::TimePoint::max()) {
        return std::nullopt;
    }
    InputProtocol::Progress progress;
    {
        const Lock lock(mutex);
        if (!protocol) {
            return std::nullopt;
        }
        progress = protocol->getProgress();
    }
    // A sender over "mcast" may wait on its own name server on the way, within its deadline, and any other program
    // sends its start at once; a typed start, and one that has yet to choose its carrier, may be a person, or a peer
    // that holds a thread for nothing.
    return PendingHandshake{.begun = start,
                            .slowFrom = progress.overdue.value_or(start + peer::kSlowHandshake),
                            .received = progress.heard.bytes,
                            .lastHeard = progress.heard.last.value_or(start)};
}

bool PortCoreInputUnit::handshake() {
    // Counted from here, not from the accept: a thread that the system is slow to schedule is no fault of the peer's.
    handshakeStart = Clock::system().now();
    const bool opened = protocol->open(core.getName());
    handshakeStart = Clock::TimePoint::max();
    if (!opened) {
        VORN_DEBUG(Logger::get(), "new input connection to ", core.getName(), " is broken");
        return false;
    }
    // Heard now, and then connectionless before it can be found by its route: its sender may write, and ask for it
    // to be dropped, at once.
    lastHeard = core.nextHearing();
    connectionless = protocol->isConnectionless();
    const Route names = protocol->getRoute();
    setRoute(names);
    if (PortName(names.getFromName()).isRooted()) {
        core.removeIO(Route(names.getFromName(), names.getToName(), "*"), this);
    }
    if (connectionless) {
        core.boundConnectionlessInputs(this);
    }
    return true;
}

/// Waits for a message and deals with it. Gives false when the connection is at its end.
bool PortCoreInputUnit::serveMessage() {
    ConnectionReader& reader = protocol->beginRead();
    const bool hasCommand = protocol->canEscape();
    const bool understood = !hasCommand || command.read(reader);
    if (!reader.isActive() || !beginMessage()) {
        return false;
    }
    lastHeard = core.nextHearing();
    delivered = true;

    bool staying = true;
    if (!hasCommand) {
        readData(reader, nullptr);
    } else if (understood && command.getKey() == 'r') {
        reverse();
        return false;
    } else if (understood) {
        staying = obey(reader);
    }
    // Whatever came of the message, its sender may be waiting for the acknowledgement.
    protocol->endRead();
    // An interrupted connectionless stream still gives what had come, and then ends.
    if (connectionless) {
        return staying && !isDoomed() && reader.isActive();
    }
    return staying && !isDoomed() && protocol->checkStreams();
}

bool PortCoreInputUnit::beginMessage() {
    const Lock lock(mutex);
    busy = !isDoomed();
    return busy;
}

/// Carries out the command. Gives false when it ends the connection.
bool PortCoreInputUnit::obey(ConnectionReader& reader) {
    OutputStream* const os = reader.isTextMode() ? &protocol->getOutputStream() : nullptr;
    const std::string& text = command.getText();
    switch (command.getKey()) {
    case 'd':
    case 'D':
        if (command.getKey() == 'D' || after(text, 1).starts_with('o') || !protocol->repliesToData()) {
            protocol->suppressReply();
        }
        envelope = after(text, 2);
        readData(reader, os);
        break;
    case '/': core.addOutput(text, this, os); break;
    case '!': core.removeOutput(after(text, 1), this, os); break;
    case '~': core.removeInput(after(text, 1), this, os); break;
    case '*': core.describe(this, os); break;
    case 'a': core.adminBlock(reader, this, os); break;
    case '?':
    case 'h': answerWithHelp(os); break;
    case 'i': std::puts("Interrupt requested"); break;
    case 'q': return false;
    default: answerNotUnderstood(os); break;
    }
    return true;
}

void PortCoreInputUnit::readData(ConnectionReader& reader, OutputStream* os) {
    const auto handOver = [this, os](ConnectionReader& message) {
        if (localReader) {
            core.acceptEnvelope(this);
            localReader->read(message);
        } else {
            core.readBlock(message, this, os);
        }
    };
    if (reader.getReference() != nullptr) {
        LoanReader loan(reader, protocol->getInputStream());
        handOver(loan);
    } else {
        handOver(reader);
    }
}

/// Turns the connection into an output of the port.
void PortCoreInputUnit::reverse() {
    protocol->endRead();
    // Both sides of a connection are one object.
    std::unique_ptr<OutputProtocol> output(&takeProtocol().release()->getOutput());
    const Route names = output->getRoute();
    output->setRoute(Route(names.getToName(), names.getFromName(), names.getCarrierName()));
    core.addOutput(std::move(output));
}

void PortCoreInputUnit::closeProtocol() {
    VORN_DEBUG(Logger::get(), "PortCoreInputUnit closing ip");
    if (protocol) {
        protocol->close();
    }
    VORN_DEBUG(Logger::get(), "PortCoreInputUnit closed ip");
}

std::unique_ptr<InputProtocol> PortCoreInputUnit::takeProtocol() {
    const Lock lock(mutex);
    return std::move(protocol);
}

void PortCoreInputUnit::disconnect(bool /*idle*/, const Patience& /*forPeer*/) {
    VORN_DEBUG(Logger::get(), "PortCoreInputUnit interrupting");
    const Lock lock(mutex);
    interruptProtocol();
}

bool PortCoreInputUnit::takeInArrivals() {
    const Lock lock(mutex);
    // An input that asks for its own removal would wait on itself: it is removed as the others are.
    if (!connectionless || isDoomed() || isOwnThread()) {
        return false;
    }
    interruptProtocol();
    return true;
}

void PortCoreInputUnit::interruptProtocol() {
    if (protocol) {
        protocol->interrupt();
    }
}

std::string PortCoreInputUnit::describeThread() const {
    return concat("the connection to ", core.getName(), " from ", remote.toString());
}

bool PortCoreInputUnit::isOwnThread() const { return servedUnit == this; }

} // namespace vorn::os::impl
