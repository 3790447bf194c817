#include <vorn/os/impl/NetType.h>

#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/Logger.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace vorn::os::impl::NetType {
namespace {

std::optional<std::string> readJoinedLines(InputStream& stream, int terminator) {
    std::string line;
    bool backslashPending = false;
    for (int byte = stream.read(); byte >= 0; byte = stream.read()) {
        if (byte == '\\' && !backslashPending) {
            backslashPending = true;
        } else if (byte != '\0' && byte != '\r' && byte != '\n') {
            if (std::exchange(backslashPending, false)) {
                line += '\\';
            }
            line += static_cast<char>(byte);
        }
        if (byte == terminator && !std::exchange(backslashPending, false)) {
            return line;
        }
    }
    return std::nullopt;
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
    std::optional<std::string> line = readJoinedLines(stream, terminator);
    if (success != nullptr) {
        *success = line.has_value();
    }
    return std::move(line).value_or("");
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
