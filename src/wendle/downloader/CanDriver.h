#pragma once

#include <vorn/dev/ICanBus.h>
#include <vorn/dev/OwnedCanBuffer.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Clock.h>

#include <functional>
#include <optional>

namespace vorn::wendle {

/// The downloader's connection to one CAN bus, through whichever device its options name. For one thread.
/// Nothing but `open` may be called until that has succeeded.
class CanDriver : public dev::ICanBufferFactory {
public:
    static constexpr int kMaxFrames = 64;
    using FrameTest = std::function<bool(const dev::CanMessage&)>;
    using FrameSink = std::function<void(const dev::CanMessage&)>;

    explicit CanDriver(os::Clock& clock) : clock(clock) {}

    /// Opens the device, with a filter for the bootloaders' and the sensors' replies. Gives 0 or -1.
    int open(os::Searchable& options);

    /// Gives the number of frames that were sent; 0 on failure.
    int send(const dev::CanBuffer& buffer, int count);

    /// Collects frames until there are `count`, at most `kMaxFrames`, or the time is up. Gives their number; 0 when the
    /// bus fails. Further frames that have arrived with the last are dropped, as are any that are not `wanted`.
    int receive(dev::CanBuffer& buffer, int count, os::Clock::Duration timeout, const FrameTest& wanted = {});

    /// Hands every frame that arrives to `heard`, in order, until `isDone` gives true or the time is up. `isDone` is
    /// asked after each read, so that no frame that arrived with others is passed over. Gives false when the bus fails.
    bool listen(os::Clock::Duration timeout, const FrameSink& heard, const std::function<bool()>& isDone);

    dev::CanBuffer createBuffer(int elements) override { return factory->createBuffer(elements); }
    void destroyBuffer(dev::CanBuffer& buffer) override { factory->destroyBuffer(buffer); }

private:
    os::Clock& clock;
    dev::PolyDriver device;
    dev::ICanBus* bus = nullptr;
    dev::ICanBufferFactory* factory = nullptr;
    std::optional<dev::OwnedCanBuffer> arrivals;
};

} // namespace vorn::wendle
