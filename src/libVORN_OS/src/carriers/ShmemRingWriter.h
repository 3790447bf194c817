#pragma once

#include "ShmemRing.h"

#include <string_view>

namespace vorn::os::impl {

/// The side that fills a ring. It never waits: when a write does not fit, it moves to a larger ring.
class ShmemRingWriter final : public ShmemRing {
public:
    bool open() { return advance(Role::writer, kFirstSize); }
    bool write(std::span<const std::string_view> blocks);

private:
    bool makeRoom(std::size_t length);
};

} // namespace vorn::os::impl
