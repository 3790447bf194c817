/*
 * Reads a peer's answer line by line, under one bound for all its lines together, which a counting
 * wrapper around the stream keeps. Going past the bound logs an error, interrupts the stream and
 * ends the answer for good.
 */
#include <vorn/os/impl/AnswerLines.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>

namespace vorn::os::impl {

AnswerLines::AnswerLines(InputStream& stream, std::string_view peer, const Address& address, std::string_view what,
                         std::size_t bound)
    : stream(stream), peer(address.addRegName(std::string(peer))), what(what), bound(bound) {}

std::optional<std::string> AnswerLines::next() {
    if (over) {
        return std::nullopt;
    }
    NetType::LineEnd end{};
    std::string line;
    if (stream.count < bound) {
        // With a bound of 100 and 60 bytes taken by earlier lines, this one is given 40.
        line = NetType::readLine(stream, bound - stream.count, end);
    } else {
        // An answer that ends just at the bound has not gone past it.
        end = stream.read() < 0 ? NetType::LineEnd::streamEnded : NetType::LineEnd::tooLong;
    }
    if (end == NetType::LineEnd::tooLong) {
        over = true;
        Logger::get().error("Dropped the connection to ", peer.describe(), ": ", what, " went past ", bound, " bytes");
        stream.interrupt();
    }
    // A last line that the end of the stream cut off is dropped too.
    if (end != NetType::LineEnd::complete) {
        return std::nullopt;
    }
    return line;
}

std::ptrdiff_t AnswerLines::Counted::read(Bytes block) {
    const std::ptrdiff_t taken = source.read(block);
    // A negative result would wrap round in the cast, so failures leave the count alone.
    count += taken > 0 ? static_cast<std::size_t>(taken) : 0;
    return taken;
}

int AnswerLines::Counted::read() {
    const int byte = source.read();
    count += byte >= 0 ? 1 : 0;
    return byte;
}

} // namespace vorn::os::impl
