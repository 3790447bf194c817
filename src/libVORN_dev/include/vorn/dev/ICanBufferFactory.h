#pragma once

#include <vorn/dev/CanBuffer.h>

namespace vorn::dev {

/// Makes the buffers that a CAN device reads and writes. `OwnedCanBuffer` ties one to a scope.
class ICanBufferFactory {
public:
    virtual ~ICanBufferFactory() = default;

    /// That many zeroed frames. Asking for none gives a buffer without data.
    virtual CanBuffer createBuffer(int elements) = 0;
    /// The buffer must not be used afterwards.
    virtual void destroyBuffer(CanBuffer& buffer) = 0;
};

} // namespace vorn::dev
