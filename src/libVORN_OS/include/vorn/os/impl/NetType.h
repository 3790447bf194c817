#pragma once

#include <vorn/os/impl/InputStream.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The small routines with which every protocol layer moves integers and lines. Any thread may call them.
namespace vorn::os::impl::NetType {

static_assert(std::endian::native == std::endian::little, "numbers travel as they lie in memory");

using NetInt32 = std::int32_t;

/// Reads until the block is full. Gives its length, or -1 when the stream ends first.
std::ptrdiff_t readFull(InputStream& stream, Bytes block);

/// Reads and drops bytes. Gives their count, or -1 when the stream ends first or the count is negative.
std::ptrdiff_t readDiscard(InputStream& stream, std::ptrdiff_t length);

/// Reads a line, without its CR, LF and NUL bytes. A single backslash at its end joins the next line to it.
/// When the stream ends first, gives the empty text and clears `success`.
std::string readLine(InputStream& stream, int terminator = '\n', bool* success = nullptr);

/// How a line read with a bound ended.
enum class LineEnd { complete, streamEnded, tooLong };
/// Reads a line as `readLine` does, from a peer that may never end it: it takes at most `bound` bytes from the stream,
/// the line's end included, and its buffer never grows beyond that. When the line or the stream does not end within
/// the bound, gives the empty text. Adds the count of bytes it took to `taken`, if given: the bytes it drops too.
std::string readLine(InputStream& stream, std::size_t bound, LineEnd& end, int terminator = '\n',
                     std::size_t* taken = nullptr);
/// Drops the connection of a peer that sent more than `bound` bytes of `what`, and says so in the log.
void dropOversized(InputStream& stream, std::string_view peer, std::string_view what, std::size_t bound);

/// Stores an integer in a block, which must be four bytes long.
bool toNetInt32(NetInt32 value, Bytes code);
/// The integer in a block, which must be four bytes long.
NetInt32 fromNetInt32(std::string_view code);

/// The decimal number at the start of a text, clamped to the range; 0 when there is none.
int toInt(std::string_view text);
std::string toString(int value);

/// The CRC-32 of ISO 3309.
std::uint32_t crc32(const char* data, std::size_t length);

} // namespace vorn::os::impl::NetType
