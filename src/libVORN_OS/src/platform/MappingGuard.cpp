#include "MappingGuard.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace vorn::os::impl {

/// A guarded range of addresses. Slots are never freed, only reused, so that the handler can walk them at any moment
/// without a lock. The version is odd while the range changes, so that the handler never takes the beginning of one
/// range with the end of another.
struct MappingGuard::Slot {
    std::atomic<std::uint64_t> version = 0;
    std::atomic<std::uintptr_t> begin = 0;
    std::atomic<std::uintptr_t> end = 0;
    std::atomic<bool> damaged = false;
    std::atomic<bool> taken = true;
    Slot* next = nullptr;
};

namespace {

std::atomic<MappingGuard::Slot*> slots = nullptr;
struct sigaction previousAction {};
std::uintptr_t pageSize = 4096;

MappingGuard::Slot* slotHolding(std::uintptr_t address) {
    for (MappingGuard::Slot* slot = slots; slot != nullptr; slot = slot->next) {
        const std::uint64_t version = slot->version;
        const std::uintptr_t begin = slot->begin;
        const std::uintptr_t end = slot->end;
        // A range that changes is being put in place or dropped, when nobody may touch it.
        if (version % 2 == 0 && slot->version == version && begin <= address && address < end) {
            return slot;
        }
    }
    return nullptr;
}

/// Maps private zeros over the page. It is a system call of its own, which no library wraps and none can lock.
bool replacePage(std::uintptr_t address) {
    const std::uintptr_t page = address & ~(pageSize - 1);
    const long result =
        syscall(SYS_mmap, page, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return result == static_cast<long>(page);
}

void passOn(int signal, siginfo_t* info, void* context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else if (info->si_code <= 0 || info->si_code == BUS_MCEERR_AO) {
        // Sent by a process, or a notice of memory that went bad where nothing touched it yet, rather than raised by
        // an access, so there is nothing to make again: the signal does what it did before the guard, and the guard
        // stays in place for the faults it is there for.
        if (previousAction.sa_handler == SIG_DFL) {
            struct sigaction fatal {};
            fatal.sa_handler = SIG_DFL;
            sigaction(signal, &fatal, nullptr);
            raise(signal);
        }
    } else {
        // The access is made again on return, and this time the fault ends the process as it always did.
        struct sigaction fatal {};
        fatal.sa_handler = SIG_DFL;
        sigaction(signal, &fatal, nullptr);
    }
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        if (MappingGuard::Slot* const slot = slotHolding(address); slot != nullptr && replacePage(address)) {
            slot->damaged = true;
            return;
        }
    }
    passOn(signal, info, context);
}

void installHandler() {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Known before the handler can run, so that it never passes a fault on to half a record.
    sigaction(SIGBUS, nullptr, &previousAction);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
}

MappingGuard::Slot* takeSlot() {
    for (MappingGuard::Slot* slot = slots; slot != nullptr; slot = slot->next) {
        if (!slot->taken.exchange(true)) {
            return slot;
        }
    }
    auto* const slot = new MappingGuard::Slot;
    slot->next = slots;
    while (!slots.compare_exchange_weak(slot->next, slot)) {
    }
    return slot;
}

} // namespace

MappingGuard::MappingGuard(std::span<char> mapping) {
    static std::once_flag installed;
    std::call_once(installed, installHandler);
    Slot* const taken = takeSlot();
    ++taken->version;
    taken->damaged = false;
    taken->begin = reinterpret_cast<std::uintptr_t>(mapping.data());
    taken->end = reinterpret_cast<std::uintptr_t>(mapping.data() + mapping.size());
    ++taken->version;
    slot = taken;
}

MappingGuard& MappingGuard::operator=(MappingGuard&& other) noexcept {
    if (&other != this) {
        other.slot = slot.exchange(other.slot.exchange(nullptr));
    }
    return *this;
}

MappingGuard::~MappingGuard() {
    if (Slot* const taken = slot.exchange(nullptr); taken != nullptr) {
        ++taken->version;
        taken->end = 0;
        taken->begin = 0;
        ++taken->version;
        taken->taken = false;
    }
}

bool MappingGuard::isDamaged() const {
    const Slot* const taken = slot;
    return taken != nullptr && taken->damaged;
}

} // namespace vorn::os::impl
