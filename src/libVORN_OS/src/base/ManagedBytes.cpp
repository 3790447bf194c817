/*
 * Gives a byte block storage of its own, either uninitialised or copied from bytes held elsewhere.
 */
#include <vorn/os/ManagedBytes.h>

#include <algorithm>

namespace vorn::os {

ManagedBytes::ManagedBytes(std::size_t size)
    : storage(std::make_unique_for_overwrite<char[]>(size)), block(storage.get(), size) {}

void ManagedBytes::copy() {
    if (!isOwned()) {
        storage = std::make_unique_for_overwrite<char[]>(block.size());
        // Reads through the old block, which is therefore repointed only afterwards.
        std::ranges::copy(block, storage.get());
        block = {storage.get(), block.size()};
    }
}

} // namespace vorn::os
