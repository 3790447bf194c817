#pragma once

#include <vorn/os/Bytes.h>

#include <cstddef>

namespace vorn::os::impl {

/// A source of bytes. One thread reads; any thread may call `interrupt`.
class InputStream {
public:
    virtual ~InputStream() = default;

    /// Fills as much of the block as it can, at least one byte. Gives the count; 0 or less at the end or on failure.
    virtual std::ptrdiff_t read(Bytes block) = 0;
    std::ptrdiff_t read(Bytes block, std::size_t offset, std::size_t length) {
        return read(block.subspan(offset, length));
    }
    /// One byte, as 0 to 255; -1 at the end or on failure.
    virtual int read() {
        char byte = 0;
        return read(Bytes(&byte, 1)) < 1 ? -1 : static_cast<unsigned char>(byte);
    }

    /// Lets a stream find out whether it still works.
    virtual void check() {}
    /// Whether the other end is known to have closed or died. It neither waits nor reads.
    virtual bool hasPeerLeft() const { return !isOk(); }
    /// Wakes a blocked read.
    virtual void interrupt() {}
    /// From now on, a read that meets the peer's end of its half leaves the other half writable, for a peer that
    /// closes its half once it has asked and then reads the answer. Streams that cannot tell ignore it.
    virtual void keepWritableAtEnd() {}
    virtual void close() = 0;
    virtual bool isOk() const = 0;
};

} // namespace vorn::os::impl
