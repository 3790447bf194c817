#pragma once

#include <memory>

namespace vorn::os {

/// A counting semaphore: a mutex when it starts at 1, an event when it starts at 0. Any thread may call it.
class Semaphore {
public:
    explicit Semaphore(unsigned initialCount = 1);
    ~Semaphore();

    /// Takes one unit, waiting until there is one.
    void wait();
    /// Gives one unit.
    void post();

private:
    class SemaphoreImpl;
    std::unique_ptr<SemaphoreImpl> implementation;
};

} // namespace vorn::os
