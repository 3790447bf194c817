#pragma once

#include <vorn/os/Port.h>

#include <memory>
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
class PortWriterBufferBase {
public:
    PortWriterBufferBase();
    /// Waits for the writes that are under way.
    virtual ~PortWriterBufferBase();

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
    class Pool;

    virtual std::unique_ptr<PortWriterWrapper> create(PortWriterBufferManager& manager) = 0;

    const std::unique_ptr<Pool> pool;
    std::vector<std::unique_ptr<PortWriterWrapper>> entries;
    PortWriterWrapper* current = nullptr;
    Port* port = nullptr;
};

} // namespace vorn::os
