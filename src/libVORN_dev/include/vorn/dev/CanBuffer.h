#pragma once

#include <vorn/dev/CanMessage.h>

namespace vorn::dev {

/// Frames whose records lie back to back, so that a device reads or writes them in one call. Only that device's
/// `ICanBufferFactory` makes and destroys them; copies of this value refer to the same frames.
struct CanBuffer {
    CanMessage** data = nullptr;
    int size = 0;

    CanMessage& operator[](int index) { return *data[index]; }
    const CanMessage& operator[](int index) const { return *data[index]; }
};

} // namespace vorn::dev
