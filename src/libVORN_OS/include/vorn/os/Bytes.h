#pragma once

#include <span>

namespace vorn::os {

/// A block of somebody else's memory, to be filled. A block that is only looked at is a `std::string_view`.
using Bytes = std::span<char>;

} // namespace vorn::os
