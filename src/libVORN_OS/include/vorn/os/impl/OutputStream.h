#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vorn::os::impl {

/// A sink of bytes, for one thread at a time. A write that fails shows in `isOk()`.
class OutputStream {
public:
    virtual ~OutputStream() = default;

    /// Writes the whole block.
    virtual void write(std::string_view block) = 0;
    void write(std::string_view block, std::size_t offset, std::size_t length) { write(block.substr(offset, length)); }
    void write(char byte) { write(std::string_view(&byte, 1)); }

    /// Writes the blocks in order. A stream for which each write is a system call overrides this to make only one.
    virtual void writeBlocks(std::span<const std::string_view> blocks) {
        for (const std::string_view block : blocks) {
            write(block);
        }
    }

    /// Writes the text and a line feed.
    void writeLine(std::string_view text) {
        const std::string_view blocks[] = {text, "\n"};
        writeBlocks(blocks);
    }

    /// Sends a few last bytes if that takes no waiting. Unlike the rest, any thread may call it at any time.
    virtual void offer(std::string_view /*block*/) {}

    virtual void flush() {}
    virtual void close() = 0;
    virtual bool isOk() const = 0;
};

} // namespace vorn::os::impl
