#pragma once

#include <atomic>
#include <span>

namespace vorn::os::impl {

/// Keeps a mapping of a file that another process may cut short from ending this process. Touching a page past the
/// file's new end raises SIGBUS; within a guarded mapping, the page is replaced by a private one of zeros, the access
/// goes on there, and the guard tells that the mapping is damaged. Whatever was read from it since is worthless.
///
/// A fault outside every guarded mapping is left to the handler that was there before, or ends the process as ever.
/// Any thread may ask `isDamaged`.
class MappingGuard {
public:
    MappingGuard() = default;
    /// Guards `mapping` until the guard is dropped, which must happen before it is unmapped.
    explicit MappingGuard(std::span<char> mapping);
    MappingGuard(MappingGuard&& other) noexcept : slot(other.slot.exchange(nullptr)) {}
    /// Swaps, so that the guard given up goes with `other`.
    MappingGuard& operator=(MappingGuard&& other) noexcept;
    ~MappingGuard();

    bool isDamaged() const;

    struct Slot;

private:
    /// Read by any thread, while the owner's thread moves it. A slot is never freed, so a stale one is harmless.
    std::atomic<Slot*> slot = nullptr;
};

} // namespace vorn::os::impl
