/*
 * Starts, runs and joins one system thread. The new thread calls threadInit, then, if that
 * succeeded, run and threadRelease; beforeStart and afterStart run on the starter's thread. A
 * semaphore lets start wait for the outcome of threadInit, while launch skips that wait. The
 * handle is kept under a mutex until a join takes it.
 */
#include <vorn/os/impl/ThreadImpl.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/Logger.h>

#include <ace/Thread.h>

#include <cerrno>
#include <system_error>

namespace vorn::os::impl {
namespace {

/// The object whose thread the caller is on.
thread_local const ThreadImpl* current = nullptr;

} // namespace

ThreadImpl::~ThreadImpl() {
    VORN_DEBUG(Logger::get(), "Thread being deleted");
    join();
}

bool ThreadImpl::start() {
    if (isRunning()) {
        return false;
    }
    join(); // An earlier run may have ended by itself.
    // Must follow the join, which sets this flag.
    closing = false;
    beforeStart();

    errno = 0;
    awaited = true;
    const bool spawned = spawn();
    const int error = errno;
    if (spawned) {
        VORN_DEBUG(Logger::get(), "Child thread initializing");
        // The new thread stores its result before it posts, so the result can be read once this
        // returns.
        handshake.wait();
        if (initialised) {
            VORN_DEBUG(Logger::get(), "Child thread initialized ok");
            afterStart(true);
            return true;
        }
        VORN_DEBUG(Logger::get(), "Child thread did not initialize ok");
        join();
    }
    // A thread that was made but failed its threadInit has no system error to report, so ECANCELED
    // stands for it.
    tellNotStarted(spawned ? ECANCELED : error);
    afterStart(false);
    return false;
}

bool ThreadImpl::launch() {
    if (isRunning()) {
        return false;
    }
    join();
    closing = false;
    beforeStart();
    // Keeps the new thread from posting. A count left over here would let a later start pass its
    // wait before threadInit had finished.
    awaited = false;
    active = true; // Already, so that nobody takes the thread for one that has ended.
    errno = 0;
    const bool spawned = spawn();
    if (!spawned) {
        active = false;
        tellNotStarted(errno);
    }
    afterStart(spawned);
    return spawned;
}

void ThreadImpl::tellNotStarted(int error) const {
    const std::string purpose = describeThread();
    Logger::get().error("Child thread did not start", purpose.empty() ? "" : " for ", purpose, ": ",
                        std::generic_category().message(error));
}

bool ThreadImpl::spawn() {
    const auto entry = [](void* self) -> void* {
        static_cast<ThreadImpl*>(self)->execute();
        return nullptr;
    };
    // Held until the handle is stored, so that a join from another thread cannot look between
    // creation and storing, and miss the thread.
    const Lock lock(joinMutex);
    ACE_thread_t id{};
    ACE_hthread_t thread{};
    if (ACE_Thread::spawn(entry, this, THR_NEW_LWP | THR_JOINABLE, &id, &thread) != 0) {
        return false;
    }
    handle = thread;
    return true;
}

void ThreadImpl::execute() {
    current = this;
    VORN_DEBUG(Logger::get(), "Thread starting up");
    initialised = threadInit();
    // Set before the post, so that a successful start does not return ahead of it.
    active = initialised;
    if (awaited) {
        handshake.post();
    }
    if (initialised) {
        run();
        threadRelease();
    }
    VORN_DEBUG(Logger::get(), "Thread shutting down");
    active = false;
}

int ThreadImpl::join() {
    closing = true;
    // A thread cannot wait for its own end. The closing flag is set all the same, and the handle
    // stays for another thread to join.
    if (current == this) {
        return -1;
    }
    // Concurrent callers queue here: the first joins and clears the handle, and the others then
    // find none and give 0.
    const Lock lock(joinMutex);
    const int result = handle ? ACE_Thread::join(*handle) : 0;
    handle.reset();
    return result;
}

void ThreadImpl::close() {
    closing = true;
    if (delegate != nullptr) {
        delegate->close();
    }
    join();
}

// Having no delegate counts as success.
bool ThreadImpl::threadInit() { return delegate == nullptr || delegate->threadInit(); }

void ThreadImpl::run() {
    if (delegate != nullptr) {
        delegate->run();
    }
}

void ThreadImpl::threadRelease() {
    if (delegate != nullptr) {
        delegate->threadRelease();
    }
}

void ThreadImpl::beforeStart() {
    if (delegate != nullptr) {
        delegate->beforeStart();
    }
}

void ThreadImpl::afterStart(bool success) {
    if (delegate != nullptr) {
        delegate->afterStart(success);
    }
}

} // namespace vorn::os::impl
