#pragma once

#include <vorn/os/Stamp.h>

namespace vorn::dev {

/// A device that knows when its data were taken.
class IPreciselyTimed {
public:
    virtual ~IPreciselyTimed() = default;

    virtual os::Stamp getLastInputStamp() = 0;
};

} // namespace vorn::dev
