#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// Text files as the windows read and write them. Plain functions, which any thread may call.
namespace vorn::wendle {

/// The longest line that a settings file holds.
constexpr std::size_t kMaxSettingsLine = 255;

/// The lines of a text, without their LF or CR LF. A final line break ends the last line and starts none.
std::vector<std::string_view> splitLines(std::string_view text);

/// Writes a new file and puts it in the place of the old one, which stays as it was when that fails.
/// Gives why it failed, or the empty text.
std::string replaceFile(const std::filesystem::path& file, std::string_view content);

/// The text itself when it is valid UTF-8; otherwise each byte that is not, as U+FFFD. For a widget to show.
std::string displayable(std::string_view bytes);

} // namespace vorn::wendle
