#include <vorn/os/Environment.h>

#include <cstdlib>

namespace vorn::os {

ConstString getEnvironmentVariable(const ConstString& name) { return std::getenv(name.c_str()); }

} // namespace vorn::os
