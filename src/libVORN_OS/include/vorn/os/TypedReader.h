#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/PortReader.h>

namespace vorn::os {

template <typename T>
class TypedReaderCallback;

/// A source of objects of one type, to be read at the owner's pace. One thread reads and controls the callback; any
/// thread may interrupt it or ask for its state.
template <typename T>
class TypedReader {
public:
    virtual ~TypedReader() = default;

    /// A strict reader keeps every object until it is read. By default only the newest is kept.
    virtual void setStrict(bool strict = true) = 0;

    /// The next object, which is valid until the next read; null when there is none or the wait was cut short.
    virtual T* read(bool shouldWait = true) = 0;
    /// Wakes a waiting read.
    virtual void interrupt() = 0;
    /// What the last read gave.
    virtual T* lastRead() = 0;
    /// Whether the port has been closed or interrupted. Reads then give what is left, and no longer wait.
    virtual bool isClosed() = 0;
    virtual int getPendingReads() = 0;
    virtual ConstString getName() const = 0;

    /// Starts a thread that reads each object and hands it to `callback`, until the reader is closed.
    virtual void useCallback(TypedReaderCallback<T>& callback) = 0;
    /// Stops that thread and waits for it. Neither this nor `useCallback` may be called by the callback itself.
    virtual void disableCallback() = 0;

    /// Messages that can be answered go to `reader`, on their connection's thread, and are not kept.
    virtual void setReplier(PortReader& reader) = 0;

    /// Keeps the object that was read last valid until its key is released. Gives null when there is none.
    virtual void* acquire() = 0;
    virtual void release(void* key) = 0;
};

} // namespace vorn::os
