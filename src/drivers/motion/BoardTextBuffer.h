#pragma once

#include "motion/Frame.h"

#include <array>
#include <optional>
#include <string>

namespace vorn::dev::motion {

/// Puts together one text that a board sends in fragments, which may come in any order. For one thread.
class BoardTextBuffer {
public:
    // The first byte of a text broadcast. The second has the text's number in its high half, the fragment's in its low.
    static constexpr int kFragment = 0x06;
    static constexpr int kLastFragment = 0x86;
    static constexpr int kHeaderLength = 2;

    /// Takes a fragment with a whole header. Gives the text once it is complete, and then starts afresh.
    std::optional<std::string> add(const Frame& fragment);

private:
    static constexpr int kFragmentLength = Frame::kCapacity - kHeaderLength;
    static constexpr int kMaxFragments = 16;

    /// Always ends in a NUL.
    std::array<char, kMaxFragments * kFragmentLength + 1> text{};
    std::optional<std::size_t> expectedLength;
};

} // namespace vorn::dev::motion
