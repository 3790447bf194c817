/*
 * Moves messages through a port in both directions. An outgoing message is wrapped in a shared
 * packet and fanned out to the output units, while an incoming one is handed to the port's reader
 * and, when `logNeeded` is set, recorded and passed on to the log outputs. Both paths can reach
 * `sendHelper`, which has one mutex for ordinary outputs and another for logs, so a recording need
 * not wait behind an ordinary send. The envelope is shared state under `stateMutex`: a non-empty
 * one that arrives replaces it, and new packets copy it.
 */
#include <vorn/os/impl/PortCore.h>

#include "ConnectionRecorder.h"
#include "PortCoreOutputUnit.h"
#include "PortVisit.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/MemoryReader.h>

#include <algorithm>

// The roads of a message out of a port and into it.

namespace vorn::os::impl {

bool PortCore::send(PortWriter& writer, PortReader* replyReader, PortWriter* callback) {
    const PortVisit visit(*this);
    const auto packet = std::make_shared<PortCorePacket>(writer, replyReader, callback, getEnvelopeText());
    writer.onWriteStart();
    const bool answered = sendHelper(packet, false);
    // Without a reply reader this is true even if outputs failed. With one, it is false when
    // nobody answered, which includes a port with no outputs.
    return answered || replyReader == nullptr;
}

/// Fans a message out to the log outputs or to the others, and tells whether any of them answered.
bool PortCore::sendHelper(const std::shared_ptr<PortCorePacket>& packet, bool toLogs) {
    using Outcome = PortCoreOutputUnit::Outcome;
    // A request is sent synchronously even when `waitAfterSend` is off, because the answer has to
    // be known before this returns.
    const bool synchronous = waitAfterSend || packet->replyReader != nullptr;
    // This list is taken before the turn, so a unit may be doomed by the time it is reached; it
    // then skips the message.
    const Units outputs = getConnections(Direction::output);
    Units broken;
    Units underWay;
    bool answered = false;
    const auto count = [&](const std::shared_ptr<PortCoreUnit>& unit, Outcome outcome) {
        answered = answered || outcome == Outcome::answered;
        if (outcome == Outcome::failed) {
            broken.push_back(unit);
        }
    };
    const auto outputOf = [](const std::shared_ptr<PortCoreUnit>& unit) -> PortCoreOutputUnit& {
        return static_cast<PortCoreOutputUnit&>(*unit);
    };

    WaitLock turn(toLogs ? logSendMutex : sendMutex);
    for (const auto& unit : outputs) {
        PortCoreOutputUnit& output = outputOf(unit);
        if (output.isLog() != toLogs) {
            continue;
        }
        if (!synchronous) {
            output.sendInBackground(packet);
        } else if (packet->replyReader != nullptr) {
            // A request goes to one output after the other, each answering before the next is asked.
            count(unit, output.send(*packet));
        } else if (const std::optional<Outcome> outcome = output.beginSend(*packet)) {
            count(unit, *outcome);
        } else {
            underWay.push_back(unit);
        }
    }
    // The receivers take the message in side by side, rather than one after the other.
    for (const auto& unit : underWay) {
        // `beginSend` left these units busy, so `finishSend` must be called even after another
        // output has failed, or they would stay busy.
        count(unit, outputOf(unit).finishSend(*packet));
    }
    turn.unlock();

    // Failed outputs are dealt with only after the turn is released, so that other senders do not
    // wait for it.
    if (!broken.empty()) {
        reapUnits(broken);
        cleanUnits();
    }
    return answered;
}

bool PortCore::isWriting() const {
    return std::ranges::any_of(getUnits(), [](const auto& unit) {
        return !unit->isInput() && static_cast<const PortCoreOutputUnit&>(*unit).isBusy();
    });
}

bool PortCore::readBlock(ConnectionReader& connection, PortCoreUnit* id, OutputStream* /*os*/) {
    if (!logNeeded) {
        return deliver(connection, id);
    }
    auto recorder = std::make_unique<ConnectionRecorder>(connection);
    const bool result = deliver(*recorder, id);
    if (recorder->fini()) {
        // The packet takes ownership of the recording, since a log output may still be writing it
        // in the background after this returns.
        sendHelper(std::make_shared<PortCorePacket>(std::move(recorder), getEnvelopeText()), true);
    }
    return result;
}

bool PortCore::deliver(ConnectionReader& connection, const PortCoreUnit* source) {
    // The envelope is stored before the reader runs, so that the reader can ask for the one that
    // came with this message.
    acceptEnvelope(source);
    PortReader* const target = reader;
    if (target == nullptr) {
        VORN_DEBUG(Logger::get(), "data received in PortCore, no reader for it");
        // The message is read into a temporary and dropped, and the result still tells whether
        // reading it worked.
        return Bottle().read(connection);
    }
    ++deliveries;
    const bool result = target->read(connection);
    --deliveries;
    return result;
}

void PortCore::interrupt() {
    {
        const Lock lock(stateMutex);
        if (state == State::idle) {
            return;
        }
    }
    // `stateMutex` is free again by now, because the reader's code may ask for the envelope, which
    // locks it.
    const PortVisit visit(*this);
    VORN_DEBUG(log, "sending interrupt message to listener");
    wakeReader();
}

void PortCore::wakeReader() {
    PortReader* const target = reader;
    // The reader is woken with an empty message, but not while a delivery is already running in
    // it.
    if (target != nullptr && deliveries == 0) {
        StreamConnectionReader nothing;
        target->read(nothing);
    }
}

void PortCore::setEnvelope(std::string_view text) {
    // The text is cut at the first control byte, so `7 0.5\r\n` is kept as `7 0.5`. Bytes from 128
    // up are negative as signed char and end it too.
    const auto end = std::ranges::find_if(text, [](char byte) { return static_cast<signed char>(byte) < ' '; });
    const std::string_view kept(text.begin(), end);
    VORN_DEBUG(log, "set envelope to ", kept);
    const Lock lock(stateMutex);
    envelope = kept;
}

bool PortCore::setEnvelope(PortWriter& envelopeWriter) {
    BufferedConnectionWriter text(true);
    if (!envelopeWriter.write(text)) {
        return false;
    }
    setEnvelope(text.toString());
    return true;
}

void PortCore::acceptEnvelope(const PortCoreUnit* source) {
    // A message without an envelope leaves the previous one in place.
    if (source != nullptr && !source->getEnvelope().empty()) {
        setEnvelope(source->getEnvelope());
    }
}

bool PortCore::getEnvelope(PortReader& envelopeReader) const {
    // The line end that `setEnvelope` cuts off is put back for the text reader.
    MemoryReader text(getEnvelopeText() + "\r\n", true);
    return envelopeReader.read(text);
}

std::string PortCore::getEnvelopeText() const {
    const Lock lock(stateMutex);
    return envelope;
}

} // namespace vorn::os::impl
