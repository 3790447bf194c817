#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace vorn::dev::motion {

/// Numbers the threads that have asked the boards for something. A thread keeps its number until it ends, so a server
/// with a thread for each connection never runs out. For one thread at a time.
class ThreadPool {
public:
    static constexpr int kMaxThreads = 500;

    /// The calling thread's number. Prints why and gives nothing when the thread is new and there is no room for it.
    std::optional<int> findOrRegister();

private:
    std::vector<std::weak_ptr<const void>> threads;
};

} // namespace vorn::dev::motion
