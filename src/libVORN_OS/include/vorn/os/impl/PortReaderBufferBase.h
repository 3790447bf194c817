#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Portable.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>

namespace vorn::os {
class Port;
} // namespace vorn::os

namespace vorn::os::impl {

/// What a reader buffer has to know of the type of its objects.
class PortReaderBufferBaseCreator {
public:
    virtual ~PortReaderBufferBaseCreator() = default;

    virtual std::unique_ptr<PortReader> create() const = 0;
    /// Makes one of the created objects a copy of `source`. Gives false when that is of another type.
    virtual bool assign(PortReader& target, const Portable& source) const = 0;
};

/// The part of `PortReaderBuffer` that is the same for every type; the calls are described there and in `TypedReader`.
/// Any thread may call it.
class PortReaderBufferBase final : public PortReader {
public:
    PortReaderBufferBase(const PortReaderBufferBaseCreator& creator, unsigned maxBuffer);
    ~PortReaderBufferBase() override;

    void attach(Port& newPort);
    /// Closes the port and stops being its reader.
    void detach();

    /// Whether only the newest unread object is kept, as it is at first.
    void setPrune(bool flag);
    void setReplier(PortReader& reader);

    PortReader* readBase(bool shouldWait);
    /// Wakes a waiting read, or else the next one that would wait.
    void interrupt();
    void forgetInterrupt();
    void* acquire();
    void release(void* key);

    bool isClosed() const;
    int getPendingReads() const;
    ConstString getName() const;

    bool acceptObject(PortReader* object, PortWriter* wrapper);
    bool forgetObject(PortReader* object, PortWriter* wrapper);

    // What the port calls.

    /// Stores a message. One that is not valid closes the buffer.
    bool read(ConnectionReader& connection) override { return store(connection, {}); }
    /// The same; a wait for room ends when `dropped` is requested.
    bool store(ConnectionReader& connection, const std::stop_token& dropped);
    void setClosed(bool flag);
    /// The port is going away, or has another reader now.
    void forgetPort();

private:
    /// One stored object: the packet's own, or one that was lent through `acceptObject`.
    struct PortReaderPacket {
        std::unique_ptr<PortReader> readable;
        PortReader* external = nullptr;
        PortWriter* wrapper = nullptr;
    };
    /// A packet moves from list to list, and so never changes its address.
    using PortReaderPackets = std::list<PortReaderPacket>;

    Port* getPort() const;
    bool hasRoom() const { return maxBuffer == 0 || content.size() < maxBuffer; }
    PortReaderPackets takeFreePacket();
    bool fill(PortReaderPacket& packet, ConnectionReader& connection) const;
    void publish(WaitLock& lock, PortReaderPackets& packet);
    void recycle(WaitLock& lock, PortReaderPackets& spent);

    const PortReaderBufferBaseCreator& creator;
    const std::size_t maxBuffer;
    std::atomic<PortReader*> replier = nullptr;

    /// Guards all that follows. It is never held while an object or a wrapper is called.
    mutable std::mutex stateMutex;
    std::condition_variable contentArrived;
    std::condition_variable_any roomMade;

    Port* port = nullptr;
    bool closed = true;
    bool prune = true;
    bool wakeUp = false;
    /// Counts the messages that could not be read. Each wakes the reads that are waiting at the time.
    unsigned failures = 0;

    PortReaderPackets unused;
    PortReaderPackets content;
    /// The packet that the last read gave, if any.
    PortReaderPackets previous;
    PortReaderPackets acquired;
};

} // namespace vorn::os::impl
