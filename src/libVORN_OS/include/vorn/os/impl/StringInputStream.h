/*
 * Serves a held string through the byte-stream interface, so that code which reads from a
 * connection can read from memory instead. Both reads advance one shared position, which never
 * passes the end of the text.
 */
#pragma once

#include <vorn/os/impl/InputStream.h>

#include <string>
#include <string_view>
#include <utility>

namespace vorn::os::impl {

/// Reads from a text that it holds.
class StringInputStream final : public InputStream {
public:
    explicit StringInputStream(std::string text = {}) : text(std::move(text)) {}

    // Leaves the position alone, so a reader that had reached the end goes on with the new text.
    void add(std::string_view more) { text += more; }
    /// Starts again on another text.
    void reset(std::string newText = {}) {
        text = std::move(newText);
        position = 0;
    }
    /// The whole text, read or not.
    const std::string& toString() const { return text; }

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override {
        const std::size_t count = text.copy(block.data(), block.size(), position);
        position += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    // The cast keeps a byte such as 0xFF at 255, apart from the -1 that marks the end.
    int read() override { return position < text.size() ? static_cast<unsigned char>(text[position++]) : -1; }
    void close() override {}
    bool isOk() const override { return true; }

private:
    std::string text;
    std::size_t position = 0;
};

} // namespace vorn::os::impl
