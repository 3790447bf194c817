/*
 * Builds printf-style text of any length and finds the directory part of a path.
 */
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vorn::os::impl {

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // This pass only measures. It uses up the argument list, which must be started again for the
    // second.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);

    std::string text(std::max(length, 0), '\0');
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

std::string_view directoryOf(std::string_view path) {
    // A slash anywhere wins over a later backslash: "a/b\c" gives "a".
    for (const char separator : {'/', '\\'}) {
        if (const std::size_t end = path.rfind(separator); end != std::string_view::npos) {
            return path.substr(0, end);
        }
    }
    return {};
}

} // namespace vorn::os::impl
