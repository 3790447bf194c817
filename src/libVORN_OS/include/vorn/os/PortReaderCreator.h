#pragma once

#include <vorn/os/PortReader.h>

namespace vorn::os {

/// Gives each incoming connection of a port a reader of its own, so that they are served side by side.
/// It is called on the port's server thread.
class PortReaderCreator {
public:
    virtual ~PortReaderCreator() = default;

    /// A new reader, which the caller owns.
    virtual PortReader* create() = 0;
};

} // namespace vorn::os
