/*
 * Passes one object between two threads under one mutex, with a single condition variable for both
 * directions, so each wait rechecks its own condition.
 */
#include "LocalLoan.h"

#include <vorn/os/Lock.h>

#include <utility>

namespace vorn::os::impl {

bool LocalLoan::lend(Portable& offered) {
    WaitLock lock(mutex);
    if (ended) {
        return false;
    }
    object = &offered;
    changed.notify_all();
    // After `end`, a borrowed object still holds the sender here until `giveBack`; an unborrowed
    // one is withdrawn by the exchange below.
    changed.wait(lock, [this] { return object == nullptr || (ended && !borrowed); });
    return std::exchange(object, nullptr) == nullptr;
}

Portable* LocalLoan::awaitOffer() {
    WaitLock lock(mutex);
    changed.wait(lock, [this] { return object != nullptr || ended; });
    return ended ? nullptr : object;
}

Portable* LocalLoan::borrow() {
    const Lock lock(mutex);
    borrowed = object != nullptr;
    return object;
}

void LocalLoan::giveBack() {
    const Lock lock(mutex);
    object = nullptr;
    borrowed = false;
    changed.notify_all();
}

void LocalLoan::end() {
    const Lock lock(mutex);
    ended = true;
    changed.notify_all();
}

} // namespace vorn::os::impl
