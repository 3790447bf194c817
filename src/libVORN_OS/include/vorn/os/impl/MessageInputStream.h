#pragma once

#include <vorn/os/impl/InputStream.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace vorn::os::impl {

/// A connection's input as one message sees it: it can be made to end where the message ends, and it can look ahead.
/// It never takes more from its source than it is asked for. For one thread at a time.
class MessageInputStream final : public InputStream {
public:
    explicit MessageInputStream(InputStream& source) : source(&source) {}

    /// Goes on reading from `newSource`, without a limit.
    void begin(InputStream& newSource);
    /// Ends the stream after `length` more bytes, or at the first read that fails.
    void limit(std::size_t length) { left = length; }
    std::size_t getLimit() const { return left; }
    /// Drops what is left up to the limit, if there is one.
    void skipRest();

    /// Waits for the next `length` bytes and shows them without taking them. Gives fewer when the source fails.
    std::string_view peek(std::size_t length);
    /// Drops bytes until `marker` comes next. Gives false when the source fails first.
    bool skipTo(std::string_view marker);

    /// Whether the source has run dry since `begin`, as opposed to having failed.
    bool hasEnded() const { return ended; }

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override;
    void interrupt() override { source->interrupt(); }
    void close() override { source->close(); }
    bool isOk() const override { return source->isOk(); }

private:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    std::ptrdiff_t readSource(Bytes block);

    InputStream* source;
    std::string lookahead;
    std::size_t left = kUnlimited;
    bool ended = false;
};

} // namespace vorn::os::impl
