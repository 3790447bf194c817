#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::sim {

/// A CAN frame, written as `Frame{0x70F, {0xFF}}`. A plain value.
struct Frame {
    /// With Linux's flag bits, for a frame that is not a standard data frame.
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;

    int messageClass() const { return static_cast<int>(id >> 8); }
    int destination() const { return static_cast<int>(id & 0xF); }
    bool startsWith(int command) const { return !data.empty() && data[0] == command; }

    /// Such as "70F#FF".
    std::string toString() const;
    /// Reads a standard data frame as `toString` writes it; nothing for anything else.
    static std::optional<Frame> fromString(std::string_view text);
    bool operator==(const Frame& other) const = default;
};

using Frames = std::vector<Frame>;

std::ostream& operator<<(std::ostream& stream, const Frame& frame);

} // namespace vorn::sim
