#pragma once

#include <vorn/os/Portable.h>

#include <condition_variable>
#include <mutex>

namespace vorn::os::impl {

/// What the two ends of an in-process connection share: the object that the sender is lending, one at a time.
///
/// An object is first only on offer, and is withdrawn if the connection ends. From when the receiver borrows it until
/// it is given back, nothing lets the sender go on, so the receiver never sees it change or go.
class LocalLoan {
public:
    /// Returns when the object is the sender's again. Gives false when the connection ended before it was dealt with.
    bool lend(Portable& offered);

    /// Waits for an offer, which is not to be touched before `borrow`. Gives null when the connection has ended.
    Portable* awaitOffer();
    /// Gives null when the offer has been withdrawn.
    Portable* borrow();
    /// Ends the present offer, whether or not it was borrowed.
    void giveBack();

    /// Ends the connection. Any thread may call it.
    void end();

private:
    std::mutex mutex;
    std::condition_variable changed;
    Portable* object = nullptr;
    bool borrowed = false;
    bool ended = false;
};

} // namespace vorn::os::impl
