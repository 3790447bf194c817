#pragma once

#include <cerrno>

namespace vorn::os::impl {

/// Repeats a system call for as long as signals cut it short.
template <typename Call>
auto restarting(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

} // namespace vorn::os::impl
