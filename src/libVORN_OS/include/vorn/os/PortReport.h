#pragma once

#include <vorn/os/PortInfo.h>

namespace vorn::os {

/// Listens to what a port tells about itself. Connections are reported from whichever thread makes or drops them, so
/// several may be in `report` at once.
class PortReport {
public:
    virtual ~PortReport() = default;

    /// The record is valid only during the call.
    virtual void report(const PortInfo& info) = 0;
};

} // namespace vorn::os
