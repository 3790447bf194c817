#include <vorn/os/PortWriterBufferBase.h>

#include <vorn/os/Lock.h>
#include <vorn/os/impl/Logger.h>

#include <utility>

namespace vorn::os {

PortWriterBufferBase::~PortWriterBufferBase() { finishWrites(); }

void PortWriterBufferBase::attach(Port& newPort) {
    port = &newPort;
    port->enableBackgroundWrite(true);
}

PortWriterWrapper& PortWriterBufferBase::prepare() {
    if (current == nullptr) {
        const Lock lock(stateMutex);
        if (!unused.empty()) {
            current = unused.back();
            unused.pop_back();
        }
    }
    if (current == nullptr) {
        VORN_DEBUG(impl::Logger::get(), "creating a writer buffer");
        current = entries.emplace_back(create(*this)).get();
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
    {
        const Lock lock(stateMutex);
        ++outCount;
    }
    PortWriterWrapper* const entry = std::exchange(current, nullptr);
    port->write(entry->getContentWriter(), entry);
}

void PortWriterBufferBase::onCompletion(PortWriterWrapper& entry) {
    VORN_DEBUG(impl::Logger::get(), "freeing up a writer buffer");
    const Lock lock(stateMutex);
    unused.push_back(&entry);
    --outCount;
    completed.notify_all();
}

void PortWriterBufferBase::finishWrites() {
    VORN_DEBUG(impl::Logger::get(), "finishing writes");
    WaitLock lock(stateMutex);
    completed.wait(lock, [this] { return outCount == 0; });
    VORN_DEBUG(impl::Logger::get(), "finished writes");
}

} // namespace vorn::os
