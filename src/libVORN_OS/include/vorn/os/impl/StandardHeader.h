#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The frame of every number that travels outside a message's content: "VO", four bytes of number, "RN".
/// Any thread may call these.
namespace vorn::os::impl::StandardHeader {

/// Also the length of the header with which any carrier opens a connection.
constexpr std::size_t kLength = 8;

/// The frame around 0.
constexpr std::string_view kAcknowledgement{"VO\0\0\0\0RN", kLength};

std::string encode(int number);
/// The number in a frame; -1 for bytes that are none.
int decode(std::string_view header);

/// The header with which a numbered carrier opens a connection. The low four bits of the code name the carrier.
std::string announce(int code);
/// The code in such a header, which is negative for bytes that are no frame.
std::int64_t announcedCode(std::string_view header);
/// Whether the header announces the carrier with these low four bits.
inline bool announces(std::string_view header, int carrierCode) { return announcedCode(header) % 16 == carrierCode; }

} // namespace vorn::os::impl::StandardHeader
