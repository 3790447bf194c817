#pragma once

#include "ShmemRing.h"

#include <vorn/os/Bytes.h>
#include <vorn/os/impl/Socket.h>

namespace vorn::os::impl {

/// The side that empties a ring, and follows the writer from one generation to the next.
class ShmemRingReader final : public ShmemRing {
public:
    /// The writer holds the other end of `lifeline` for as long as it lives.
    explicit ShmemRingReader(const Socket& lifeline) : lifeline(lifeline) {}

    bool open() { return advance(Role::reader, kFirstSize); }
    /// Waits until the whole block is filled. What a writer wrote before it closed is still given.
    bool read(Bytes block);

private:
    std::size_t awaitBytes();
    bool follow();
    bool awaitNews() const;

    const Socket& lifeline;
};

} // namespace vorn::os::impl
