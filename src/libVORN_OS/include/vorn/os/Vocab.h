#pragma once

#include <vorn/os/ConstString.h>

#include <cstdint>
#include <string_view>

/// Vocabulary codes: words of up to four characters packed into one integer, so that commands travel as numbers.
namespace vorn::os::Vocab {

/// The code of a word's first four characters, the first in the lowest byte. Usable as a case label.
constexpr int encode(std::string_view word) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < word.size() && i < sizeof code; ++i) {
        code += static_cast<std::uint32_t>(static_cast<signed char>(word[i])) << (8 * i);
    }
    return static_cast<int>(code);
}

/// The word of a code. Zero bytes are skipped.
ConstString decode(int code);

} // namespace vorn::os::Vocab
