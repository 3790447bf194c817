#pragma once

#include <vorn/os/Lock.h>
#include <vorn/os/impl/PortCore.h>

#include <condition_variable>
#include <mutex>

namespace vorn::os::impl {

class PortReaderBufferBase;

/// The core of a `Port`. It lets the connections deliver one at a time: to the background reader if there is one, or
/// else to the owner. For that, the connection's thread lays its message out and sleeps, and the owner reads and
/// answers it on its own thread. No object of the owner's is thus ever in the hands of another thread.
class PortCoreAdapter final : public PortCore {
public:
    ~PortCoreAdapter() override;

    bool open(const Contact& contact, bool registerName);
    void close() override;

    bool read(PortReader& target, bool willReply);
    bool reply(PortWriter& writer);

    void setReader(PortReader* newReader) { setBackground(newReader, nullptr); }
    /// A buffer is a reader that may be called at any time, and that follows the port as it closes, opens and goes.
    void setBuffer(PortReaderBufferBase* newBuffer);

private:
    /// A message that is laid out for the owner. Its connection's thread cannot leave while it is in use.
    struct Message {
        enum class Stage { unread, inUse, awaitingReply, done };

        ConnectionReader& connection;
        const PortCoreUnit* source;
        Stage stage = Stage::unread;
        bool result = false;
    };

    const char* activate(const Address& target);
    void awaitWrites();
    void setBackground(PortReader* newReader, PortReaderBufferBase* newBuffer);

    bool deliver(ConnectionReader& connection, const PortCoreUnit* source) override;
    void layOut(WaitLock& lock, Message& message);
    bool isAt(Message::Stage stage) const { return current != nullptr && current->stage == stage; }
    void moveOn(Message::Stage stage, bool result);
    void wakeReader() override;

    /// Held by the connection whose turn it is. It is recursive so that a reader may try it, by interrupting its port.
    std::recursive_mutex turn;
    /// Guarded by `turn`.
    bool inBackgroundReader = false;

    /// Guards all that follows.
    std::mutex mutex;
    std::condition_variable ownerWanted;
    std::condition_variable_any messageMoved;
    Message* current = nullptr;
    PortReader* background = nullptr;
    PortReaderBufferBase* buffer = nullptr;
    bool isOpen = false;
    unsigned interruptions = 0;
};

} // namespace vorn::os::impl
