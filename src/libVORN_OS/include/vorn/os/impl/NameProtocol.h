#pragma once

#include <algorithm>
#include <string_view>

/// What both ends of the name service's text protocol agree on.
namespace vorn::os::impl::NameProtocol {

/// Starts every request line.
constexpr std::string_view kRequestPrefix = "NAME_SERVER ";
/// The last line of a reply.
constexpr std::string_view kEndLine = "*** end of message";
/// Stands for a name, carrier, host or port number that the server is to choose.
constexpr std::string_view kAutomatic = "...";

/// Whether a text is free of blanks and control characters, which would change the line that it is put into.
constexpr bool isOneWord(std::string_view text) {
    return std::ranges::none_of(text, [](unsigned char byte) { return byte <= ' ' || byte == '\x7F'; });
}

} // namespace vorn::os::impl::NameProtocol
