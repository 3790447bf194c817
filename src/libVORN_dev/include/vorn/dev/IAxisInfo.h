#pragma once

#include <vorn/os/ConstString.h>

namespace vorn::dev {

/// The names of the joints.
class IAxisInfo {
public:
    virtual ~IAxisInfo() = default;

    virtual bool getAxisName(int j, os::ConstString& name) = 0;
};

} // namespace vorn::dev
