/*
 * Wraps an ACE semaphore so that a wait outlasts interruptions and logs other failures. Signals
 * are absorbed in the inner loop and use up none of the outer loop's retries.
 */
#include <vorn/os/Semaphore.h>

#include <vorn/os/impl/Logger.h>

#include <ace/Thread_Semaphore.h>

#include <cerrno>

namespace vorn::os {
namespace {

// Retries come on top of the first try, so a wait makes at most 102 attempts.
constexpr int kMaxRetries = 101;

} // namespace

class Semaphore::SemaphoreImpl : public ACE_Thread_Semaphore {
public:
    using ACE_Thread_Semaphore::ACE_Thread_Semaphore;

    /// A signal handler that runs meanwhile is not a failure.
    bool take() {
        while (acquire() != 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        return true;
    }
};

Semaphore::Semaphore(unsigned initialCount) : implementation(std::make_unique<SemaphoreImpl>(initialCount)) {}

Semaphore::~Semaphore() = default;

void Semaphore::wait() {
    for (int retries = 0; retries <= kMaxRetries; ++retries) {
        if (implementation->take()) {
            if (retries > 0) {
                impl::Logger::get().error("semaphore wait eventually succeeded");
            }
            return;
        }
        // Saved before the logger runs, since its own output calls may change errno.
        const int error = errno;
        impl::Logger::get().error("semaphore wait failed (errno ", error, "); gdb problem, or bad VORN+ACE flags");
    }
    // Reached only when each attempt has failed; the wait then returns without having taken a
    // count.
    impl::Logger::get().error("semaphore wait failed");
}

void Semaphore::post() { implementation->release(); }

} // namespace vorn::os
