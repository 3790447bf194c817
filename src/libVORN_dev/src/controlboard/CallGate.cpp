#include <vorn/dev/impl/CallGate.h>

#include <vorn/os/Lock.h>

namespace vorn::dev::impl {

CallGate::Pass::Pass(CallGate& gate) : gate(gate) {
    const os::Lock lock(gate.mutex);
    if (gate.opened) {
        admitted = true;
        ++gate.callers;
    }
}

CallGate::Pass::~Pass() {
    if (!admitted) {
        return;
    }
    // Notified under the lock, because the gate may be gone as soon as the lock is free.
    const os::Lock lock(gate.mutex);
    if (--gate.callers == 0) {
        gate.emptied.notify_all();
    }
}

void CallGate::open() {
    const os::Lock lock(mutex);
    opened = true;
}

void CallGate::close() {
    os::WaitLock lock(mutex);
    opened = false;
    emptied.wait(lock, [this] { return callers == 0; });
}

} // namespace vorn::dev::impl
