#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::dev::motion {

/// Numbers the threads that have asked the boards for something. A thread keeps its number even after it has ended.
/// For one thread at a time.
class ThreadPool {
public:
    static constexpr int kMaxThreads = 500;

    /// The calling thread's number. Prints why and gives nothing when the thread is new and there is no room for it.
    std::optional<int> findOrRegister();

private:
    std::vector<std::uint64_t> threads;
};

} // namespace vorn::dev::motion
