#include <vorn/os/PortWriterBufferBase.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/Logger.h>

#include <condition_variable>
#include <utility>

namespace vorn::os {

/// All that the owner's thread shares with the threads that complete its messages.
class PortWriterBufferBase::Pool final : public PortWriterBufferManager {
public:
    /// Gives null when no entry is free.
    PortWriterWrapper* take() {
        const Lock lock(mutex);
        if (unused.empty()) {
            return nullptr;
        }
        PortWriterWrapper* const entry = unused.back();
        unused.pop_back();
        return entry;
    }

    void onWrite() {
        const Lock lock(mutex);
        ++outCount;
    }

    void onCompletion(PortWriterWrapper& entry) override {
        VORN_DEBUG(impl::Logger::get(), "freeing up a writer buffer");
        const Lock lock(mutex);
        unused.push_back(&entry);
        --outCount;
        completed.notify_all();
    }

    void awaitCompletions() {
        WaitLock lock(mutex);
        completed.wait(lock, [this] { return outCount == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable completed;
    std::vector<PortWriterWrapper*> unused;
    int outCount = 0;
};

PortWriterBufferBase::PortWriterBufferBase() : pool(std::make_unique<Pool>()) {}

PortWriterBufferBase::~PortWriterBufferBase() { finishWrites(); }

void PortWriterBufferBase::attach(Port& newPort) {
    port = &newPort;
    port->enableBackgroundWrite(true);
}

PortWriterWrapper& PortWriterBufferBase::prepare() {
    if (current == nullptr) {
        current = pool->take();
    }
    if (current == nullptr) {
        VORN_DEBUG(impl::Logger::get(), "creating a writer buffer");
        current = entries.emplace_back(create(*pool)).get();
    }
    return *current;
}

void PortWriterBufferBase::write(bool strict) {
    if (current == nullptr || port == nullptr) {
        return;
    }
    if (strict) {
        finishWrites();
    }
    pool->onWrite();
    PortWriterWrapper* const entry = std::exchange(current, nullptr);
    port->write(entry->getContentWriter(), entry);
}

void PortWriterBufferBase::finishWrites() {
    VORN_DEBUG(impl::Logger::get(), "finishing writes");
    pool->awaitCompletions();
    VORN_DEBUG(impl::Logger::get(), "finished writes");
}

} // namespace vorn::os
