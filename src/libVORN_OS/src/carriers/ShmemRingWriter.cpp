/*
 * Copies a message's blocks into the shared ring as one run of bytes. Room for the whole message
 * is secured before its first byte is copied, in the current ring or in a larger one, so the
 * copying loop needs no check for space.
 */
#include "ShmemRingWriter.h"

#include <vorn/os/impl/Logger.h>

#include <algorithm>
#include <limits>

namespace vorn::os::impl {
namespace {

constexpr std::size_t kLargestRing = std::numeric_limits<std::int32_t>::max();

} // namespace

bool ShmemRingWriter::write(std::span<const std::string_view> blocks) {
    std::size_t length = 0;
    for (const std::string_view block : blocks) {
        length += block.size();
    }
    if (!isOpen() || header().closed != 0 || !makeRoom(length)) {
        return false;
    }

    std::string_view block;
    auto nextBlock = blocks.begin();
    while (length > 0) {
        const std::span<char> stretch = nextStretch(length);
        for (std::span<char> rest = stretch; !rest.empty();) {
            if (block.empty()) {
                block = *nextBlock++;
            }
            const std::size_t count = block.copy(rest.data(), rest.size());
            block.remove_prefix(count);
            rest = rest.subspan(count);
        }
        length -= stretch.size();
        // Relaxed is enough, as the sequentially consistent addition to `available` below
        // publishes both the copied bytes and this position.
        header().tail.store(step(stretch.size()), std::memory_order_relaxed);
        header().available += stretch.size();
        wakeReader();
    }
    return !isDamaged();
}

bool ShmemRingWriter::makeRoom(std::size_t length) {
    const std::size_t size = ring().size();
    const std::size_t available = header().available;
    // The peer can write this count, and one above the size would make the subtraction below wrap
    // round.
    if (available > size) {
        return false;
    }
    if (length <= size - available) {
        return true;
    }
    // With 4000 of 4096 bytes unread, a message of 200 does not fit in the 96 left, so 4096 + 400
    // = 4496 are asked for.
    if (length > kLargestRing || !advance(Role::writer, std::min(size + 2 * length, kLargestRing))) {
        Logger::get().error("ShmemOutputStream can't create shared memory");
        return false;
    }
    return true;
}

} // namespace vorn::os::impl
