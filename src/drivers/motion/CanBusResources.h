#pragma once

#include "motion/Frame.h"

#include <vorn/dev/ICanBus.h>
#include <vorn/dev/ICanBusErrors.h>
#include <vorn/dev/OwnedCanBuffer.h>
#include <vorn/dev/PolyDriver.h>

#include <optional>
#include <span>
#include <vector>

namespace vorn::dev::motion {

/// The motor-board driver's CAN device with its buffers, read and written in `Frame`s. For one thread at a time.
class CanBusResources {
public:
    /// The most frames that one read or write moves.
    static constexpr int kBufferSize = 2047;

    /// Opens the device that the options name, and lets the boards' classes of message through its filter.
    /// Gives false when it is already initialised.
    bool initialize(os::Searchable& options);
    /// The device stays open until this is destroyed or initialised again.
    void uninitialize();

    /// True when all the frames were sent.
    bool write(std::span<const Frame> outgoing);

    /// Takes what has arrived, without waiting.
    bool read();
    /// What the last `read` took.
    std::span<const Frame> getFrames() const { return frames; }

    /// Nothing when the device keeps no such counters.
    std::optional<CanErrors> getErrors();

private:
    PolyDriver device;
    ICanBus* iCanBus = nullptr;
    ICanBusErrors* iCanErrors = nullptr;
    // These exist while it is initialised.
    std::optional<OwnedCanBuffer> readBuffer;
    std::optional<OwnedCanBuffer> writeBuffer;
    std::vector<Frame> frames;
};

} // namespace vorn::dev::motion
