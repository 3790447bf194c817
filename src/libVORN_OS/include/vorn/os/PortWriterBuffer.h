#pragma once

#include <vorn/os/PortWriterBufferBase.h>

#include <memory>

namespace vorn::os {

/// One object of a writer buffer's pool.
template <typename T>
class PortWriterBufferAdaptor final : public PortWriterWrapper {
public:
    explicit PortWriterBufferAdaptor(PortWriterBufferManager& manager) : manager(manager) {}

    bool write(ConnectionWriter& connection) override { return getContentWriter().write(connection); }
    void onWriteStart() override { getContentWriter().onWriteStart(); }
    void onWriteComplete() override {
        getContentWriter().onWriteComplete();
        manager.onCompletion(*this);
    }
    PortWriter& getContentWriter() override { return content; }

private:
    PortWriterBufferManager& manager;
    T content = T();
};

/// Sends objects of one type without waiting for the network and without copying them: each comes from a pool, and
/// goes back there when every output has finished with it. One thread prepares and writes.
template <typename T>
class PortWriterBuffer : public PortWriterBufferBase {
public:
    /// The object to fill for the next `write`, and to leave alone after it. It may still hold an earlier message.
    T& prepare() { return static_cast<T&>(PortWriterBufferBase::prepare().getContentWriter()); }

private:
    std::unique_ptr<PortWriterWrapper> create(PortWriterBufferManager& manager) override {
        return std::make_unique<PortWriterBufferAdaptor<T>>(manager);
    }
};

} // namespace vorn::os
