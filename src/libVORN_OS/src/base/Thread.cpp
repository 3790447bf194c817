/*
 * Connects a user's thread object to the class that owns the system thread: an adapter forwards
 * each hook to its owner. The stopping flag is cleared before a start and set before a stop wakes
 * the owner and joins.
 */
#include <vorn/os/Thread.h>

#include <vorn/os/impl/ThreadImpl.h>

namespace vorn::os {

class Thread::ThreadCallbackAdapter final : public impl::ThreadImpl {
public:
    explicit ThreadCallbackAdapter(Thread& owner) : owner(owner) {}

    bool threadInit() override { return owner.threadInit(); }
    void run() override { owner.run(); }
    void threadRelease() override { owner.threadRelease(); }
    void afterStart(bool success) override { owner.afterStart(success); }

    void beforeStart() override {
        owner.stopping = false;
        owner.beforeStart();
    }

    void close() override {
        owner.stopping = true;
        owner.onStop();
        ThreadImpl::close();
    }

private:
    Thread& owner;
};

Thread::Thread() : implementation(std::make_unique<ThreadCallbackAdapter>(*this)) {}

Thread::~Thread() {
    // Joins directly, without the onStop hook, while the adapter that the thread runs on still
    // exists.
    stopping = true;
    implementation->join();
}

bool Thread::start() { return implementation->start(); }

bool Thread::stop() {
    implementation->close();
    return true;
}

bool Thread::isRunning() const { return implementation->isRunning(); }

} // namespace vorn::os
