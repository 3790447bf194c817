/*
 * Reads and writes one command, which is either a single character in `key` or, when `key` is 0, a
 * text. In text mode it is a line; otherwise an 8-byte header carries the key, and a text follows
 * it.
 */
#include <vorn/os/impl/PortCommand.h>

#include <vorn/os/impl/NetType.h>

#include <array>

namespace vorn::os::impl {
namespace {

/// The binary form, which the text and its NUL follow when the key is 0.
struct Header {
    NetType::NetInt32 textLength = 0;
    char mark = '~';
    char key = 0;
    std::array<char, 2> version = {0, 1};
};
// The header is sent and received just as it lies in memory, so a changed or padded field would
// break the exchange with peers.
static_assert(sizeof(Header) == 8);

} // namespace

bool PortCommand::read(ConnectionReader& reader) {
    key = 0;
    text.clear();
    if (reader.isTextMode()) {
        text = reader.expectText('\n');
    } else {
        Header header;
        if (!reader.expectBlock(&header, sizeof header) || header.mark != Header().mark) {
            return false;
        }
        key = header.key;
        if (key != 0) {
            return true;
        }
        text = reader.expectText(0);
    }
    if (reader.isError()) {
        return false;
    }
    // Whoever looks at `key` thus finds the command's first character there in both forms.
    if (!text.empty()) {
        key = text.front();
    }
    return true;
}

bool PortCommand::write(ConnectionWriter& writer) {
    if (writer.isTextMode()) {
        writer.appendString(key != 0 ? std::string_view(&key, 1) : text, '\n');
    } else {
        // The NUL counts, so the text "abc" gives a length of 4, while a single key gives 0 and
        // nothing follows the header.
        const Header header{.textLength = key != 0 ? 0 : static_cast<NetType::NetInt32>(text.size() + 1), .key = key};
        writer.appendBlock(&header, sizeof header);
        if (key == 0) {
            writer.appendString(text, 0);
        }
    }
    return !writer.isError();
}

} // namespace vorn::os::impl
