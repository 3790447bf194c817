#include "motion/ThreadPool.h"

#include <algorithm>
#include <cstdio>

namespace vorn::dev::motion {

std::optional<int> ThreadPool::findOrRegister() {
    thread_local const std::shared_ptr<const void> caller = std::make_shared<char>();
    const auto known = std::ranges::find_if(threads, [](const auto& thread) { return thread.lock() == caller; });
    if (known != threads.end()) {
        return static_cast<int>(known - threads.begin());
    }

    const auto vacant = std::ranges::find_if(threads, [](const auto& thread) { return thread.expired(); });
    const int number = static_cast<int>(vacant - threads.begin());
    std::fprintf(stderr, "Registering new thread %d out of %d\n", number, kMaxThreads);
    if (number == kMaxThreads) {
        std::fputs("ThreadPool: ERROR reached max number of threads\n", stderr);
        std::fprintf(stderr, "More than %d threads, cannot allow more\n", kMaxThreads);
        return std::nullopt;
    }
    threads.resize(std::max<std::size_t>(threads.size(), number + 1));
    threads[number] = caller;
    return number;
}

} // namespace vorn::dev::motion
