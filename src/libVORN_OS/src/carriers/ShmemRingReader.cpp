#include "ShmemRingReader.h"

#include <vorn/os/impl/Logger.h>

#include <algorithm>
#include <cstring>

namespace vorn::os::impl {
namespace {

/// How long the death of the writer can go unnoticed.
constexpr std::chrono::milliseconds kProbeInterval{250};

} // namespace

bool ShmemRingReader::read(Bytes block) {
    while (!block.empty()) {
        const std::size_t available = awaitBytes();
        if (available == 0) {
            return false;
        }
        const std::span<const char> stretch = nextStretch(std::min(available, block.size()));
        std::memcpy(block.data(), stretch.data(), stretch.size());
        block = block.subspan(stretch.size());
        header().head.store(step(stretch.size()), std::memory_order_relaxed);
        header().available -= stretch.size();
    }
    return isOpen();
}

/// Gives how many there are; 0 when none will come.
std::size_t ShmemRingReader::awaitBytes() {
    while (isOpen()) {
        // The writer sets either flag after its last bytes, so they are looked at first.
        const bool closed = header().closed != 0;
        const bool resized = header().resized != 0;
        if (const std::size_t available = header().available; available > 0) {
            return available <= ring().size() ? available : 0;
        }
        if (resized ? !follow() : closed || !awaitNews()) {
            break;
        }
    }
    return 0;
}

bool ShmemRingReader::follow() {
    const std::uint32_t size = header().newSize;
    if (size < ring().size() || !advance(Role::reader, size)) {
        Logger::get().error("ShmemOutputStream can't create shared memory");
        return false;
    }
    return true;
}

/// Waits for a change in the header, or for a while. Gives false when the writer has died.
bool ShmemRingReader::awaitNews() const {
    ShmemHeader& shared = header();
    const auto hasNews = [&] { return shared.available != 0 || shared.resized != 0 || shared.closed != 0; };
    shared.waiters = 1;
    return hasNews() || Futex::wait(shared.waiters, 1, kProbeInterval) || !lifeline.hasPeerLeft() || hasNews();
}

} // namespace vorn::os::impl
