#pragma once

#include <vorn/os/LocalReader.h>
#include <vorn/os/Port.h>
#include <vorn/os/TypedReaderThread.h>
#include <vorn/os/impl/PortReaderBufferBase.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace vorn::os {

/// Keeps the messages that reach a port as objects of one type, until the owner or a callback thread reads them.
/// The objects are used again and again. Destroying the buffer closes its port.
template <typename T>
class PortReaderBuffer : public TypedReader<T>, public LocalReader<T>, private impl::PortReaderBufferBaseCreator {
public:
    /// While `maxBuffer` objects are unread, senders have to wait; 0 is no limit.
    explicit PortReaderBuffer(unsigned maxBuffer = 0) : implementation(*this, maxBuffer) {}
    ~PortReaderBuffer() override {
        implementation.detach();
        thread.reset();
    }

    /// Becomes the port's background reader.
    void attach(Port& port) { implementation.attach(port); }

    void setStrict(bool strict = true) override { implementation.setPrune(!strict); }

    T* read(bool shouldWait = true) override {
        T* const object = static_cast<T*>(implementation.readBase(shouldWait));
        last = object;
        return object;
    }
    /// Takes one message in, as the port does.
    bool read(ConnectionReader& connection) { return implementation.read(connection); }

    void interrupt() override { implementation.interrupt(); }
    T* lastRead() override { return last; }
    bool isClosed() override { return implementation.isClosed(); }
    int getPendingReads() override { return implementation.getPendingReads(); }
    ConstString getName() const override { return implementation.getName(); }

    void useCallback(TypedReaderCallback<T>& callback) override {
        disableCallback();
        thread = std::make_unique<TypedReaderThread<T>>(*this, callback);
    }

    void disableCallback() override {
        if (thread) {
            thread.reset();
            // The thread may have ended without taking the wake-up that was meant for it.
            implementation.forgetInterrupt();
        }
    }

    void setReplier(PortReader& reader) override { implementation.setReplier(reader); }
    void* acquire() override { return implementation.acquire(); }
    void release(void* key) override { implementation.release(key); }

    bool acceptObject(T* object, PortWriter* wrapper) override { return implementation.acceptObject(object, wrapper); }
    bool forgetObject(T* object, PortWriter* wrapper) override { return implementation.forgetObject(object, wrapper); }

private:
    std::unique_ptr<PortReader> create() const override { return std::make_unique<T>(); }

    bool assign([[maybe_unused]] PortReader& target, [[maybe_unused]] const Portable& source) const override {
        if constexpr (std::is_copy_assignable_v<T>) {
            if (typeid(source) == typeid(T)) {
                static_cast<T&>(target) = dynamic_cast<const T&>(source);
                return true;
            }
        }
        return false;
    }

    impl::PortReaderBufferBase implementation;
    std::atomic<T*> last = nullptr;
    std::unique_ptr<TypedReaderThread<T>> thread;
};

} // namespace vorn::os
