#pragma once

#include <mutex>

namespace vorn::os {

/// Holds a mutex until the end of the scope.
using Lock = std::lock_guard<std::mutex>;

/// As `Lock`, for waiting on a condition variable.
using WaitLock = std::unique_lock<std::mutex>;

} // namespace vorn::os
