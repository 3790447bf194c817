#pragma once

#include <vorn/os/ConstString.h>

namespace vorn::os {

/// The value of an environment variable; empty when it is not set.
ConstString getEnvironmentVariable(const ConstString& name);

} // namespace vorn::os
