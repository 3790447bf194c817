#pragma once

#include <vorn/os/Thread.h>
#include <vorn/os/TypedReaderCallback.h>

namespace vorn::os {

/// Hands a reader's objects to a callback, from its construction until the reader closes or it is destroyed.
template <typename T>
class TypedReaderThread final : public Thread {
public:
    TypedReaderThread(TypedReader<T>& reader, TypedReaderCallback<T>& callback) : reader(reader), callback(callback) {
        start();
    }
    ~TypedReaderThread() override { stop(); }

    void run() override {
        while (!isStopping() && !reader.isClosed()) {
            if (T* const datum = reader.read(true)) {
                callback.onRead(*datum, reader);
            }
        }
    }

    void onStop() override { reader.interrupt(); }

private:
    TypedReader<T>& reader;
    TypedReaderCallback<T>& callback;
};

} // namespace vorn::os
