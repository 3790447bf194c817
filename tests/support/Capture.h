#pragma once

#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

/// What the process prints on standard error while `action` runs and then until `said(what has been printed)` holds,
/// for what another thread prints after the last event a test can wait for. Past the deadline it gives what came.
template <typename Action, typename Said>
std::string stderrUntil(Action action, Said said) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    const auto sofar = [fd = fileno(file)] {
        std::string text;
        char chunk[4096];
        for (ssize_t got = 0; (got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0;) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    };
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    action();
    const bool heard = eventually([&] { return said(sofar()); });
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text = sofar();
    std::fclose(file);
    EXPECT_TRUE(heard) << "standard error never said what was awaited; it said:\n" << text;
    return text;
}

} // namespace vorn::test
