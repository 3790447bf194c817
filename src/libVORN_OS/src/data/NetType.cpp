#include <vorn/os/impl/NetType.h>

#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/Logger.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace vorn::os::impl::NetType {
namespace {

/// Collects the bytes of a line. It doubles as it fills, as a string does, but never beyond its bound, so that a peer
/// that never ends its line costs no more than the bound.
class LineBuffer {
public:
    explicit LineBuffer(std::size_t bound) : bound(bound) {}

    void push(char byte) {
        if (bytes.size() == bytes.capacity()) {
            bytes.reserve(std::min(bound, std::max<std::size_t>(kFirstCapacity, 2 * bytes.capacity())));
        }
        bytes.push_back(byte);
    }
    std::string take() const { return {bytes.data(), bytes.size()}; }

private:
    static constexpr std::size_t kFirstCapacity = 64;

    std::size_t bound;
    std::vector<char> bytes;
};

/// Never stores more bytes than it reads, so the buffer stays within the bound. Tells in `taken` how many it read.
std::string readJoinedLines(InputStream& stream, int terminator, std::size_t bound, LineEnd& end, std::size_t& taken) {
    LineBuffer line(bound);
    bool backslashPending = false;
    for (taken = 0; taken < bound;) {
        const int byte = stream.read();
        if (byte < 0) {
            end = LineEnd::streamEnded;
            return {};
        }
        ++taken;
        if (byte == '\\' && !backslashPending) {
            backslashPending = true;
        } else if (byte != '\0' && byte != '\r' && byte != '\n') {
            if (std::exchange(backslashPending, false)) {
                line.push('\\');
            }
            line.push(static_cast<char>(byte));
        }
        if (byte == terminator && !std::exchange(backslashPending, false)) {
            end = LineEnd::complete;
            return line.take();
        }
    }
    end = LineEnd::tooLong;
    return {};
}

} // namespace

std::ptrdiff_t readFull(InputStream& stream, Bytes block) {
    for (Bytes rest = block; !rest.empty();) {
        const std::ptrdiff_t count = stream.read(rest);
        if (count < 1) {
            return -1;
        }
        rest = rest.subspan(count);
    }
    return std::ssize(block);
}

std::ptrdiff_t readDiscard(InputStream& stream, std::ptrdiff_t length) {
    std::array<char, 4096> scrap;
    for (std::ptrdiff_t left = length; left > 0; left -= std::ssize(scrap)) {
        if (readFull(stream, Bytes(scrap).first(std::min(left, std::ssize(scrap)))) < 0) {
            return -1;
        }
    }
    return length < 0 ? -1 : length;
}

std::string readLine(InputStream& stream, int terminator, bool* success) {
    LineEnd end{};
    std::size_t taken = 0;
    std::string line = readJoinedLines(stream, terminator, std::numeric_limits<std::size_t>::max(), end, taken);
    if (success != nullptr) {
        *success = end == LineEnd::complete;
    }
    return line;
}

std::string readLine(InputStream& stream, std::size_t bound, LineEnd& end, int terminator, std::size_t* taken) {
    std::size_t count = 0;
    std::string line = readJoinedLines(stream, terminator, bound, end, count);
    if (taken != nullptr) {
        *taken += count;
    }
    return line;
}

void dropOversized(InputStream& stream, std::string_view peer, std::string_view what, std::size_t bound) {
    Logger::get().error("Dropped the connection from ", peer, ": ", what, " went past ", bound, " bytes");
    stream.interrupt();
}

bool toNetInt32(NetInt32 value, Bytes code) {
    if (code.size() != sizeof value) {
        Logger::get().error("not enough room for integer");
        return false;
    }
    std::memcpy(code.data(), &value, sizeof value);
    return true;
}

NetInt32 fromNetInt32(std::string_view code) {
    // clang-format off
    VORN_ASSERT(code.length()==sizeof(NetType::NetInt32));
    // clang-format on
    NetInt32 value = 0;
    std::memcpy(&value, code.data(), sizeof value);
    return value;
}

int toInt(std::string_view text) {
    return static_cast<int>(std::clamp<long>(std::strtol(std::string(text).c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

std::string toString(int value) { return std::to_string(value); }

std::uint32_t crc32(const char* data, std::size_t length) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data), length));
}

} // namespace vorn::os::impl::NetType
