#pragma once

#include <chrono>
#include <thread>

namespace vorn::test {

/// Long enough for a loaded machine under a sanitizer. Only a failing test ever waits it out.
constexpr std::chrono::seconds kDeadline{30};

/// Waits until `condition()` holds. Gives false when the deadline passes first.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vorn::test
