#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vorn::test {

/// What the process prints on standard output while `action` runs.
template <typename Action>
std::string stdoutOf(Action action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

/// What the process prints on standard error while `action` runs.
template <typename Action>
std::string stderrOf(Action action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

} // namespace vorn::test
