#pragma once

#include <condition_variable>
#include <mutex>

namespace vorn::dev::impl {

/// Lets calls into an object while it is open, and makes whoever closes it wait until they have all left, so that the
/// object may then be taken apart. Calls do not wait for each other. Any thread may use it; it starts closed.
class CallGate {
public:
    /// Held for the length of a call. It is false when the gate was closed.
    class Pass {
    public:
        explicit Pass(CallGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const { return admitted; }

    private:
        CallGate& gate;
        bool admitted = false;
    };

    void open();
    /// Must not be called by a thread that holds a pass.
    void close();

private:
    std::mutex mutex;
    std::condition_variable emptied;
    int callers = 0;
    bool opened = false;
};

} // namespace vorn::dev::impl
