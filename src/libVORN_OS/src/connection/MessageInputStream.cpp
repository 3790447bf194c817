/*
 * Reads a message from a source stream, no further than its length when that is known, and lets
 * callers look at bytes before they take them. Peeked bytes wait in `lookahead`, which `read`
 * empties first before it asks the source for the rest.
 */
#include <vorn/os/impl/MessageInputStream.h>

#include <vorn/os/impl/NetType.h>

#include <algorithm>

namespace vorn::os::impl {

void MessageInputStream::begin(InputStream& newSource) {
    source = &newSource;
    left = kUnlimited;
    ended = false;
}

void MessageInputStream::skipRest() {
    if (left != kUnlimited && left > 0) {
        NetType::readDiscard(*this, static_cast<std::ptrdiff_t>(left));
    }
}

std::string_view MessageInputStream::peek(std::size_t length) {
    while (lookahead.size() < length) {
        const std::size_t known = lookahead.size();
        lookahead.resize(length);
        const std::ptrdiff_t count = readSource(Bytes(lookahead).subspan(known));
        // The string was grown to make room, and is cut back to what really came, so that no
        // padding is taken for data.
        lookahead.resize(known + std::max<std::ptrdiff_t>(count, 0));
        if (count <= 0) {
            break;
        }
    }
    return std::string_view(lookahead).substr(0, length);
}

bool MessageInputStream::skipTo(std::string_view marker) {
    while (peek(marker.size()).size() == marker.size()) {
        if (lookahead.starts_with(marker)) {
            return true;
        }
        // Dropping a single byte finds a marker that begins inside a failed match: looking for
        // "aab" in "aaab" fails at the first byte and succeeds at the second.
        lookahead.erase(0, 1);
    }
    return false;
}

std::ptrdiff_t MessageInputStream::read(Bytes block) {
    block = block.first(std::min(block.size(), left));
    std::size_t count = 0;
    if (!lookahead.empty()) {
        count = lookahead.copy(block.data(), block.size());
        lookahead.erase(0, count);
    }
    if (count < block.size()) {
        const std::ptrdiff_t more = readSource(block.subspan(count));
        if (more <= 0) {
            // A datagram stream carries on with the next message, none of which may be taken for this one's rest.
            left = left == kUnlimited ? kUnlimited : 0;
            return more;
        }
        count += more;
    }
    if (left != kUnlimited) {
        left -= count;
    }
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t MessageInputStream::readSource(Bytes block) {
    const std::ptrdiff_t count = source->read(block);
    // Tells the end of the stream, 0, from a failure, which is negative.
    ended = count == 0;
    return count;
}

} // namespace vorn::os::impl
