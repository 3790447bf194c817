/*
 * Opens a CAN device and converts between the driver's Frame type and the device's own messages,
 * with one buffer for each direction. initialize must succeed before read or write, since both use
 * the buffers and the bus pointer directly. It fetches the interface pointers anew each time it
 * opens the device. Each read replaces the frames that the one before it left.
 */
#include "motion/CanBusResources.h"

#include <algorithm>
#include <cstdio>

namespace vorn::dev::motion {

bool CanBusResources::initialize(os::Searchable& options) {
    // readBuffer doubles as the sign of being initialised. It is filled only after the last check,
    // so a failed attempt can be repeated.
    if (readBuffer) {
        return false;
    }
    device.close();
    if (!device.open(options)) {
        std::fputs("Warning could not instantiate can device\n", stderr);
        return false;
    }
    iCanBus = device.view<ICanBus>();
    iCanErrors = device.view<ICanBusErrors>();
    auto* const bufferFactory = device.view<ICanBufferFactory>();
    if (iCanBus == nullptr || bufferFactory == nullptr) {
        std::fputs("CanBusResources::initialize() could not get ICanBus or ICanBufferFactory interface", stderr);
        return false;
    }
    std::puts("Calling CanBusResources::initialize");
    iCanBus->canSetBaudRate(0);
    forEachIdentifier(CAN_CLASS_ANALOG, [this](unsigned id) { iCanBus->canIdAdd(id); });
    readBuffer.emplace(*bufferFactory, kBufferSize);
    writeBuffer.emplace(*bufferFactory, kBufferSize);
    return true;
}

void CanBusResources::uninitialize() {
    readBuffer.reset();
    writeBuffer.reset();
}

bool CanBusResources::write(std::span<const Frame> outgoing) {
    unsigned count = 0;
    for (const Frame& frame : outgoing) {
        CanMessage& message = *writeBuffer->data[count++];
        message.setId(frame.id);
        message.setLen(frame.length);
        std::ranges::copy(frame.data, message.getData());
    }
    unsigned sent = 0;
    // An empty span succeeds without touching the bus. A partial write counts as failure even if
    // canWrite reports success.
    return count == 0 || (iCanBus->canWrite(*writeBuffer, count, &sent) && sent == count);
}

bool CanBusResources::read() {
    unsigned count = 0;
    const bool ok = iCanBus->canRead(*readBuffer, kBufferSize, &count);
    // The count is capped at the buffer's size so that the loop can't index past it.
    frames.resize(std::min<unsigned>(count, kBufferSize));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CanMessage& message = *readBuffer->data[i];
        frames[i] = Frame::from(message.getId(), message.getLen(), message.getData());
    }
    return ok;
}

std::optional<CanErrors> CanBusResources::getErrors() {
    if (iCanErrors == nullptr) {
        return std::nullopt;
    }
    CanErrors errors;
    iCanErrors->canGetErrors(errors);
    return errors;
}

} // namespace vorn::dev::motion
