#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/InputStream.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::os::impl {

/// Reads the lines of one answer from a peer that may never end a line, or the answer: a greeting, a reply, a
/// description, a name server's answer. Together its lines take at most `bound` bytes from the stream, counted as they
/// are read, line ends and dropped bytes included. A peer that goes past the bound has its connection dropped, with one
/// log line. It belongs to the thread that reads.
class AnswerLines {
public:
    /// The peer's name and address, and `what` it sends, as in "its reply", are for the log line.
    AnswerLines(InputStream& stream, std::string_view peer, const Address& address, std::string_view what,
                std::size_t bound);

    /// The next line, as `NetType::readLine` gives it. None once the stream has ended or the bound has been passed.
    std::optional<std::string> next();
    /// Whether the peer went past the bound.
    bool overflowed() const { return over; }

private:
    /// Counts the bytes that pass.
    class Counted final : public InputStream {
    public:
        explicit Counted(InputStream& source) : source(source) {}

        std::ptrdiff_t read(Bytes block) override;
        int read() override;
        void check() override { source.check(); }
        bool hasPeerLeft() const override { return source.hasPeerLeft(); }
        void interrupt() override { source.interrupt(); }
        void close() override { source.close(); }
        bool isOk() const override { return source.isOk(); }

        std::size_t count = 0;

    private:
        InputStream& source;
    };

    Counted stream;
    /// Named as the peer.
    const Address peer;
    const std::string_view what;
    const std::size_t bound;
    bool over = false;
};

} // namespace vorn::os::impl
