#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::os::impl::ArgumentSplitter {

constexpr std::size_t kMaxWords = 20;
constexpr std::size_t kMaxWordLength = 255;

/// Cuts a text into words at the separator and at line feeds. No word is empty; words and characters beyond the
/// limits are dropped, and so are other control characters and bytes outside ASCII. A NUL ends the text.
std::vector<std::string> split(std::string_view text, char separator = ' ');

} // namespace vorn::os::impl::ArgumentSplitter
