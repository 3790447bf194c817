/*
 * Packs a 32-bit number into a fixed frame, "VO" before it and "RN" after it, and reads it back.
 * Announcements are the same header with their code moved up by 7777: code 5 travels as 7782.
 */
#include <vorn/os/impl/StandardHeader.h>

#include <vorn/os/impl/NetType.h>

namespace vorn::os::impl::StandardHeader {
namespace {

constexpr std::size_t kNumberOffset = 2;
constexpr std::size_t kNumberLength = sizeof(NetType::NetInt32);
constexpr int kFirstAnnouncement = 7777;

} // namespace

std::string encode(int number) {
    std::string header(kAcknowledgement);
    NetType::toNetInt32(number, Bytes(header).subspan(kNumberOffset, kNumberLength));
    return header;
}

// A wrong length or frame gives -1, so callers treat any negative number as a bad header.
int decode(std::string_view header) {
    const bool framed = header.size() == kLength && header.starts_with("VO") && header.ends_with("RN");
    return framed ? NetType::fromNetInt32(header.substr(kNumberOffset, kNumberLength)) : -1;
}

std::string announce(int code) { return encode(kFirstAnnouncement + code); }

// Widened first, since subtracting from a very negative number would overflow an int. A bad header
// gives -7778.
std::int64_t announcedCode(std::string_view header) { return std::int64_t{decode(header)} - kFirstAnnouncement; }

} // namespace vorn::os::impl::StandardHeader
