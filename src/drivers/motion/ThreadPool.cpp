#include "motion/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace vorn::dev::motion {
namespace {

/// Unlike a `std::thread::id`, this is never handed on to a later thread.
std::uint64_t currentThread() {
    static std::atomic<std::uint64_t> next = 0;
    thread_local const std::uint64_t serial = next++;
    return serial;
}

} // namespace

std::optional<int> ThreadPool::findOrRegister() {
    const auto found = std::ranges::find(threads, currentThread());
    const int number = static_cast<int>(found - threads.begin());
    if (found != threads.end()) {
        return number;
    }
    std::fprintf(stderr, "Registering new thread %d out of %d\n", number, kMaxThreads);
    if (number == kMaxThreads) {
        std::fputs("ThreadPool: ERROR reached max number of threads\n", stderr);
        std::fprintf(stderr, "More than %d threads, cannot allow more\n", kMaxThreads);
        return std::nullopt;
    }
    threads.push_back(currentThread());
    return number;
}

} // namespace vorn::dev::motion
