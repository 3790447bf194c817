#pragma once

#include <vorn/os/Bytes.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace vorn::os {

/// A block of memory, owned or borrowed, of which a leading part may be in use. For one thread at a time.
class ManagedBytes {
public:
    ManagedBytes() = default;
    /// Owns a new block, which is not initialised.
    explicit ManagedBytes(std::size_t size);
    /// Borrows a block.
    explicit ManagedBytes(Bytes borrowed) : block(borrowed) {}

    /// Replaces a borrowed block by an owned copy of it.
    void copy();

    bool isOwned() const { return storage != nullptr; }
    char* get() const { return block.data(); }
    std::size_t length() const { return block.size(); }
    Bytes bytes() const { return block; }

    /// The length of the part in use: the whole block until `setUsed` says otherwise.
    std::size_t used() const { return usedLength.value_or(length()); }
    void setUsed(std::size_t length) { usedLength = length; }
    std::string_view usedBytes() const { return {get(), used()}; }

private:
    std::unique_ptr<char[]> storage;
    Bytes block;
    std::optional<std::size_t> usedLength;
};

} // namespace vorn::os
