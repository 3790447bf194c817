#pragma once

#include <vorn/os/impl/NullStream.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

namespace vorn::os::impl {

/// Holds a connection's stream, which a carrier may exchange for another. While empty it acts as a `NullStream`.
/// For one thread at a time, except for `interrupt`.
class ShiftStream final : public TwoWayStream {
public:
    ~ShiftStream() override { takeStream(nullptr); }

    /// Closes and destroys the held stream, and holds this one, which may be null.
    void takeStream(std::unique_ptr<TwoWayStream> next);
    /// Hands the held stream out, still open.
    std::unique_ptr<TwoWayStream> giveStream();
    TwoWayStream* getStream() const { return stream.get(); }
    bool isEmpty() const { return stream == nullptr; }

    /// Interrupts the held stream, after offering it `lastWords`, and every stream that is taken later. Any thread
    /// may call it at any time: a held stream must bear an interrupt even during its `close`, but never gets one
    /// during its destruction.
    void interrupt(std::string_view lastWords = {});

    InputStream& getInputStream() override { return current->getInputStream(); }
    OutputStream& getOutputStream() override { return current->getOutputStream(); }
    const Address& getLocalAddress() const override { return current->getLocalAddress(); }
    const Address& getRemoteAddress() const override { return current->getRemoteAddress(); }
    bool isOk() const override { return !interrupted && current->isOk(); }
    /// What the held stream has heard, after what those held before it heard. Any thread may call it.
    Heard getHeard() const override;
    void close() override { takeStream(nullptr); }
    void reset() override { current->reset(); }
    void beginPacket() override { current->beginPacket(); }
    void endPacket() override { current->endPacket(); }

private:
    std::unique_ptr<TwoWayStream> exchange(std::unique_ptr<TwoWayStream> next);

    NullStream nothing;
    std::unique_ptr<TwoWayStream> stream;
    TwoWayStream* current = &nothing;
    std::atomic<bool> interrupted = false;
    /// What the streams held before heard: the peer sent it all the same. Guarded by `exchangeMutex`.
    Heard earlier;
    /// Keeps the stream in its place while it is interrupted or looked at.
    mutable std::mutex exchangeMutex;
};

} // namespace vorn::os::impl
