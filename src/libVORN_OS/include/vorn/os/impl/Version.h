#pragma once

#include <string>

namespace vorn::os::impl {

/// The library's version, as the tools and the name server report it.
inline std::string getVersionString() { return "2.2.6"; }

} // namespace vorn::os::impl
