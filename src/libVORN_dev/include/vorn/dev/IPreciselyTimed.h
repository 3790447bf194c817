#pragma once

#include <vorn/os/Stamp.h>

namespace vorn::dev {

/// A device that knows when its data were taken.
class IPreciselyTimed {
public:
    virtual os::Stamp getLastInputStamp() = 0;

    // In the table of virtual functions the destructor comes after the operation.
    virtual ~IPreciselyTimed() = default;
};

} // namespace vorn::dev
