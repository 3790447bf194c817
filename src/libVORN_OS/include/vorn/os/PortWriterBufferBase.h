#pragma once

#include <vorn/os/Port.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::os {

/// Stands in for an object of a writer buffer's pool, to learn when the port has finished with it.
class PortWriterWrapper : public PortWriter {
public:
    virtual PortWriter& getContentWriter() = 0;
};

/// Takes objects back into a pool. Any thread may call it.
class PortWriterBufferManager {
public:
    virtual ~PortWriterBufferManager() = default;

    virtual void onCompletion(PortWriterWrapper& entry) = 0;
};

/// The part of `PortWriterBuffer` that is the same for every type. One thread prepares and writes.
class PortWriterBufferBase : protected PortWriterBufferManager {
public:
    /// Waits for the writes that are under way.
    ~PortWriterBufferBase() override;

    /// Writes through this port from now on, and moves its writes to the background.
    void attach(Port& newPort);

    /// Sends the prepared object; nothing when there is none. An output that is still busy skips it, unless `strict`
    /// makes this call wait for the earlier messages first.
    void write(bool strict = false);
    /// Waits until every output has finished with every message.
    void finishWrites();

protected:
    /// A free entry of the pool; the same one until it is written.
    PortWriterWrapper& prepare();

private:
    virtual std::unique_ptr<PortWriterWrapper> create(PortWriterBufferManager& manager) = 0;

    void onCompletion(PortWriterWrapper& entry) override;

    Port* port = nullptr;
    std::vector<std::unique_ptr<PortWriterWrapper>> entries;
    PortWriterWrapper* current = nullptr;

    /// Guards what follows.
    std::mutex stateMutex;
    std::condition_variable completed;
    std::vector<PortWriterWrapper*> unused;
    int outCount = 0;
};

} // namespace vorn::os
