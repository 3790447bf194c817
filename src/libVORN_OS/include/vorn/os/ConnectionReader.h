#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/Contact.h>

#include <cstddef>

namespace vorn::os {

class ConnectionWriter;
class Portable;

/// One incoming message, as `PortReader::read` sees it. For the thread that was handed it.
///
/// A read that fails gives 0, the empty text or false and sets the error state, after which nothing more is read.
/// It is therefore enough to ask `isError()` once, after the last field.
class ConnectionReader {
public:
    virtual ~ConnectionReader() = default;

    /// Fills a block. A negative length fails.
    virtual bool expectBlock(void* data, std::ptrdiff_t length) = 0;
    /// One line of text, without CR, LF and NUL bytes.
    virtual ConstString expectText(int terminator = '\n') = 0;
    /// Four bytes, least significant first.
    virtual int expectInt() = 0;
    /// Eight bytes of IEEE 754, least significant first.
    virtual double expectDouble() = 0;

    /// Whether what comes next is text.
    virtual bool isTextMode() const = 0;
    /// In text mode, reads a `Bottle` and puts its binary image in its place; the rest of the message is binary.
    virtual bool convertTextMode() = 0;

    /// The bytes of the message that are still to be read, as announced by the sender.
    virtual std::size_t getSize() const = 0;
    /// Where a reply goes; null when the message can have none.
    virtual ConnectionWriter* getWriter() = 0;
    /// The object that a sender in this process handed over in place of bytes, or null.
    virtual Portable* getReference() const = 0;

    virtual Contact getRemoteContact() const = 0;
    virtual Contact getLocalContact() const = 0;

    /// Whether there is a message at all.
    virtual bool isValid() const = 0;
    /// Whether the connection behind the message still works.
    virtual bool isActive() const = 0;
    virtual bool isError() const = 0;
};

} // namespace vorn::os
