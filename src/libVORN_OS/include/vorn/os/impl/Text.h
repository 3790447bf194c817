#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace vorn::os::impl {

/// Joins texts, characters and integers into one text.
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string text;
    const auto append = [&text]<typename Piece>(const Piece& piece) {
        if constexpr (std::is_integral_v<Piece> && !std::is_same_v<Piece, char>) {
            text += std::to_string(piece);
        } else {
            static_assert(!std::is_floating_point_v<Piece>, "choose a format for the number first");
            text += piece;
        }
    };
    (append(pieces), ...);
    return text;
}

/// What `printf` would print.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);

/// The text up to its first NUL.
constexpr std::string_view beforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

/// The part of a path before its last slash, or else before its last backslash; empty when it has neither.
std::string_view directoryOf(std::string_view path);

} // namespace vorn::os::impl
