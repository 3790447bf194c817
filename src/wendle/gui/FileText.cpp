/*
 * Splits text into lines, replaces a file by way of a temporary one beside it, and turns arbitrary
 * bytes into valid UTF-8. The functions share no state.
 */
#include "FileText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vorn::wendle {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// The length of the valid UTF-8 sequence that starts the text; 0 when it does not start with one.
std::size_t sequenceLength(std::string_view text) {
    // Without the cast, bytes from 0x80 up would compare as negative where char is signed. The
    // text must not be empty, as its first byte is read unchecked.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned int low = 0x80;
    unsigned int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is checked first, so the bytes read next exist. Only the second byte has a
    // narrowed range: ED A0 80 fails here, as A0 is above 9F.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// The lines are views into `text` and last only as long as its characters do. "a\r\n\nb\n" gives
// "a", "" and "b"; an empty text gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // Without a line break `end` is npos, and adding 1 would wrap to 0 and never shorten the
        // text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::string replaceFile(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path temporary = file;
    // In the same folder, so the rename stays within one file system.
    temporary += ".new";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        if (output.write(content.data(), static_cast<std::streamsize>(content.size())).flush()) {
            output.close();
        }
        if (!output || output.is_open()) {
            // Taken before the removal, which may change errno.
            std::string why = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return why;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::string why = error.message();
        // The removal overwrites `error`, so its message has been kept first.
        std::filesystem::remove(temporary, error);
        return why;
    }
    return {};
}

std::string displayable(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        text += length == 0 ? kReplacement : bytes.substr(0, length);
        // An invalid byte is passed over alone, so reading resumes at the next one and the loop
        // always advances: "a", FF, "b" keeps both letters around one replacement.
        bytes.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return text;
}

} // namespace vorn::wendle
