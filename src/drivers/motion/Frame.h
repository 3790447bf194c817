#pragma once

#include <vorn/dev/CanIdentifier.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorn::dev::motion {

/// Calls `action` with the identifiers to listen to: those of the classes up to `last`, but for each one's highest.
template <typename Action>
void forEachIdentifier(CanClass last, Action action) {
    for (int messageClass = 0; messageClass <= last; ++messageClass) {
        for (unsigned id = canIdentifier(messageClass, 0, 0); id < canIdentifier(messageClass, 0xF, 0xF); ++id) {
            action(id);
        }
    }
}

/// A CAN frame by value. Numbers in its data are little-endian.
struct Frame {
    static constexpr int kCapacity = 8;

    unsigned id = 0;
    int length = 0;
    std::array<std::uint8_t, kCapacity> data{};

    /// Copies all eight bytes of a device's record, whatever length it claims.
    static Frame from(unsigned id, int length, const std::uint8_t* bytes) {
        Frame frame{.id = id, .length = std::min(length, kCapacity)};
        std::copy_n(bytes, kCapacity, frame.data.begin());
        return frame;
    }

    int messageClass() const { return canClassOf(id); }
    int sender() const { return canSourceOf(id); }
    /// Broadcasts and sensor data carry their type where other frames have their destination.
    int type() const { return canDestinationOf(id); }

    std::int8_t int8At(int offset) const { return static_cast<std::int8_t>(data[offset]); }
    std::uint16_t uint16At(int offset) const { return data[offset] | data[offset + 1] << 8; }
    std::int16_t int16At(int offset) const { return static_cast<std::int16_t>(uint16At(offset)); }
    std::int32_t int32At(int offset) const {
        return static_cast<std::int32_t>(uint16At(offset) | std::uint32_t{uint16At(offset + 2)} << 16);
    }
};

} // namespace vorn::dev::motion
