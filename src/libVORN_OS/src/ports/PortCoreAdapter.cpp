/*
 * Passes messages that connections deliver either to a background reader, on the connection's own
 * thread, or to the owner's thread by way of `current`. On the second path `deliver` publishes a
 * message from its own stack and sleeps, while `read` and `reply` move its stage from unread
 * through inUse to done, with awaitingReply between them if an answer is due. `turn` is held for a
 * whole delivery, whereas `mutex` is released before a message is read or answered. Closing,
 * interrupting and changing the reader all work by altering the guarded state and waking the
 * sleepers.
 */
#include "PortCoreAdapter.h"

#include "PortCoreUnit.h"
#include "PortVisit.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PortReaderBufferBase.h>
#include <vorn/os/impl/StreamConnectionReader.h>

#include <algorithm>

namespace vorn::os::impl {
namespace {

constexpr std::chrono::milliseconds kFirstWritePause{10};
constexpr std::chrono::seconds kSlowWriteLimit{3};

} // namespace

PortCoreAdapter::~PortCoreAdapter() {
    close();
    // Goes through `setBackground`, which tells a buffer that is still attached to forget the port
    // before the port is gone.
    setReader(nullptr);
}

bool PortCoreAdapter::open(const Contact& contact, bool registerName) {
    close();
    if (getAddress().isValid()) {
        setEnvelope("");
    }
    setControlRegistration(registerName);

    Address target(contact.getHost(), contact.getPort(), contact.getCarrier(), contact.getName());
    if (registerName) {
        // The name client's answer replaces the requested address and may be invalid, which
        // `activate` checks first.
        target = NameClient::getNameClient().registerName(contact.getName(), target);
    }
    if (const char* const blame = activate(target)) {
        Logger::get().error("Port ", target.isValid() ? target.getRegName() : contact.getName(), " failed to activate",
                            target.isValid() ? " at " + target.toString() : "", " (", blame, ')');
        // Undoes whatever `activate` had got done, since it can fail after listening has begun and
        // `isOpen` is set.
        close();
        return false;
    }
    Logger::get().info("Port ", target.getRegName(), " active at ", target.toString());
    return true;
}

/// Gives null on success, or else what is to blame.
const char* PortCoreAdapter::activate(const Address& target) {
    if (!target.isValid()) {
        return "invalid address";
    }
    if (!listen(target)) {
        return "address conflict";
    }
    {
        const Lock lock(mutex);
        // Set before `start`, because `layOut` gives a message up at once while the port is not
        // open.
        isOpen = true;
        if (buffer != nullptr) {
            buffer->setClosed(false);
        }
    }
    return start() ? nullptr : "manager did not start";
}

void PortCoreAdapter::close() {
    {
        const Lock lock(mutex);
        isOpen = false;
        ownerWanted.notify_all();
        messageMoved.notify_all();
    }
    // From inside, the write that it would wait for may be the caller's own.
    if (!PortVisit::isInside(*this)) {
        awaitWrites();
    }
    PortCore::close();
}

void PortCoreAdapter::awaitWrites() {
    Clock& clock = Clock::system();
    const Clock::TimePoint deadline = clock.now() + kSlowWriteLimit;
    // With a write that does not end, the checks fall at about 0, 10, 30, 70, 150, 310, 630, 1270
    // and 2550 ms, and the last pause is cut short to end at 3000 ms.
    for (Clock::Duration pause = kFirstWritePause; isWriting(); pause *= 2) {
        if (clock.now() >= deadline) {
            Logger::get().error("Closing port that was sending data (slowly)");
            return;
        }
        clock.sleepUntil(std::min(clock.now() + pause, deadline), {});
    }
}

void PortCoreAdapter::setBuffer(PortReaderBufferBase* newBuffer) { setBackground(newBuffer, newBuffer); }

void PortCoreAdapter::setBackground(PortReader* newReader, PortReaderBufferBase* newBuffer) {
    const Lock lock(mutex);
    // Setting the same buffer again must not make it forget the port that it still serves.
    if (buffer != nullptr && buffer != newBuffer) {
        buffer->forgetPort();
    }
    background = newReader;
    buffer = newBuffer;
    // A message still unread in `layOut` then goes to the new background reader instead of the
    // owner.
    messageMoved.notify_all();
}

bool PortCoreAdapter::deliver(ConnectionReader& connection, const PortCoreUnit* source) {
    const std::lock_guard ownTurn(turn);
    WaitLock lock(mutex);
    if (background == nullptr) {
        Message message{connection, source};
        layOut(lock, message);
        // Still unread means that the owner never took it: the port closed, the source is doomed
        // or a background reader has been set. The code below sorts these out.
        if (message.stage != Message::Stage::unread) {
            return message.result;
        }
    }
    PortReader* const target = background;
    PortReaderBufferBase* const store = buffer;
    lock.unlock();

    if (target == nullptr || source->isDoomed()) {
        VORN_DEBUG(Logger::get(), "Port::read shutting down");
        // Left unread, the lines of a text message would be taken for commands.
        if (!source->isDoomed() && connection.isTextMode()) {
            Bottle().read(connection);
        }
        return false;
    }
    acceptEnvelope(source);
    // Tells `wakeReader`, when the reader calls it on this thread, that getting the recursive
    // `turn` does not mean the reader is idle.
    inBackgroundReader = true;
    const bool result = store != nullptr ? store->store(connection, source->getDoom()) : target->read(connection);
    inBackgroundReader = false;
    return result;
}

/// Sleeps until the owner has finished with the message, or is not going to get to it.
void PortCoreAdapter::layOut(WaitLock& lock, Message& message) {
    current = &message;
    ownerWanted.notify_all();
    messageMoved.wait(lock, message.source->getDoom(), [this] {
        return isAt(Message::Stage::done) || !isOpen || (background != nullptr && isAt(Message::Stage::unread));
    });
    // Doom or closing can end the first wait while the owner is using the message. This wait heeds
    // neither, because the message lives in the frame of `deliver`.
    messageMoved.wait(lock, [this] { return !isAt(Message::Stage::inUse); });
    current = nullptr;
}

/// Ends the owner's use of the current message.
void PortCoreAdapter::moveOn(Message::Stage stage, bool result) {
    const Lock lock(mutex);
    // `current` cannot be null here: callers have put the message in use, and `layOut` does not
    // clear it in that stage.
    current->stage = stage;
    current->result = result;
    messageMoved.notify_all();
}

bool PortCoreAdapter::read(PortReader& target, bool willReply) {
    const PortVisit visit(*this);
    WaitLock lock(mutex);
    if (!isOpen) {
        return false;
    }
    // Noted before the old message is answered, so that an interruption during that answer still
    // counts. If it is 4 here and `wakeReader` makes it 5, this read ends, while a later one
    // starts from 5 and waits.
    const unsigned interruptionsBefore = interruptions;
    lock.unlock();
    Bottle noAnswer;
    // A message left unanswered gets an empty answer. Its connection would otherwise keep `turn`,
    // and no further message could be laid out.
    reply(noAnswer);

    while (true) {
        lock.lock();
        const auto cutShort = [&] { return !isOpen || interruptions != interruptionsBefore; };
        ownerWanted.wait(lock, [&] { return cutShort() || isAt(Message::Stage::unread); });
        if (cutShort()) {
            const bool stillOpen = isOpen;
            lock.unlock();
            StreamConnectionReader nothing;
            return target.read(nothing) && stillOpen;
        }
        Message& message = *current;
        // Once this is set under the lock, the message and its connection stay valid after the
        // unlock, until `moveOn`.
        message.stage = Message::Stage::inUse;
        lock.unlock();

        if (message.connection.isActive()) {
            acceptEnvelope(message.source);
            const bool result = target.read(message.connection);
            moveOn(result && willReply ? Message::Stage::awaitingReply : Message::Stage::done, result);
            return result;
        }
        // The connection went while its message was waiting.
        moveOn(Message::Stage::done, false);
    }
}

bool PortCoreAdapter::reply(PortWriter& writer) {
    const PortVisit visit(*this);
    WaitLock lock(mutex);
    if (!isAt(Message::Stage::awaitingReply)) {
        return false;
    }
    // Back in use, so that the connection's thread cannot leave during the write.
    current->stage = Message::Stage::inUse;
    ConnectionReader& connection = current->connection;
    lock.unlock();

    ConnectionWriter* const answer = connection.getWriter();
    const bool result = answer == nullptr || writer.write(*answer);
    moveOn(Message::Stage::done, result);
    return result;
}

void PortCoreAdapter::wakeReader() {
    WaitLock lock(mutex);
    ++interruptions;
    ownerWanted.notify_all();
    if (buffer != nullptr) {
        buffer->setClosed(true);
        return;
    }
    PortReader* const target = background;
    lock.unlock();

    // Only tried, not awaited: if another thread is delivering, the reader is busy and is not
    // called with an empty message.
    const std::unique_lock ownTurn(turn, std::try_to_lock);
    if (target != nullptr && ownTurn && !inBackgroundReader) {
        inBackgroundReader = true;
        StreamConnectionReader nothing;
        target->read(nothing);
        inBackgroundReader = false;
    }
}

} // namespace vorn::os::impl
