#pragma once

#include <vorn/os/PortWriter.h>

namespace vorn::os {

/// Takes objects straight from a sender in this process. Any thread may call it.
template <typename T>
class LocalReader {
public:
    virtual ~LocalReader() = default;

    /// Takes the object itself, which must stay as it is until `wrapper` is told `onWriteComplete`.
    virtual bool acceptObject(T* object, PortWriter* wrapper) = 0;
    /// Asks for an object back early.
    virtual bool forgetObject(T* object, PortWriter* wrapper) = 0;
};

} // namespace vorn::os
