#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::os {

class Portable;
class PortReader;

/// One outgoing message, as `PortWriter::write` sees it. For the thread that was handed it.
class ConnectionWriter {
public:
    virtual ~ConnectionWriter() = default;

    /// Appends a copy of the bytes.
    virtual void appendBlock(const void* data, std::size_t length) = 0;
    /// Four bytes, least significant first.
    virtual void appendInt(int value) = 0;
    /// Eight bytes of IEEE 754, least significant first.
    virtual void appendDouble(double value) = 0;
    /// Appends the text, followed by CR LF for the terminator '\n', by a NUL for 0, and by nothing for any other.
    virtual void appendString(std::string_view text, int terminator = '\n') = 0;
    /// Appends the bytes without copying them. They must stay as they are until the message has been sent.
    virtual void appendExternalBlock(const void* data, std::size_t length) = 0;

    virtual bool isTextMode() const = 0;
    /// In text mode, turns the `Bottle` image written so far into its text form.
    virtual bool convertTextMode() = 0;

    /// A hint at the lengths of the blocks to come.
    virtual void declareSizes(int count, const int* sizes) = 0;
    /// Asks for a reply, to be read by `reader`.
    virtual void setReplyHandler(PortReader& reader) = 0;
    /// Hands a receiver in this process the object itself in place of bytes.
    virtual void setReference(Portable* object) = 0;

    virtual bool isValid() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isError() const = 0;
};

} // namespace vorn::os
