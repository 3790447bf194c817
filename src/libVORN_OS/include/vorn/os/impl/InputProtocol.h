#pragma once

#include <vorn/os/ConnectionReader.h>
#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/InputStream.h>
#include <vorn/os/impl/OutputStream.h>
#include <vorn/os/impl/Route.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <vorn/os/Clock.h>

#include <optional>
#include <string_view>

namespace vorn::os::impl {

class OutputProtocol;

/// The receiving side of a connection. For one thread at a time, except for `interrupt`.
class InputProtocol {
public:
    virtual ~InputProtocol() = default;

    /// How far a sender has come with its handshake.
    struct Progress {
        /// What it has sent.
        TwoWayStream::Heard heard;
        /// Once it has chosen a carrier whose sender asks its name server on the way, when its handshake has taken
        /// longer than that carrier's may.
        std::optional<Clock::TimePoint> overdue;
    };

    /// Answers the sender's handshake on behalf of the port `name`.
    virtual bool open(std::string_view name) = 0;
    /// Where `open` is. Any thread may ask, while the connection is not closed.
    virtual Progress getProgress() const { return {}; }
    virtual void close() = 0;
    /// Fails whatever the connection is waiting for, now and later; a message that is being read is acknowledged
    /// first. Any thread may call it at any time, also during `open` and `close`.
    virtual void interrupt() = 0;

    /// Waits for the next message. The reader is no longer active when the connection has ended. No read goes
    /// beyond a binary message's end.
    virtual ConnectionReader& beginRead() = 0;
    /// Skips what is left of a binary message, then sends the reply and the acknowledgement.
    virtual void endRead() = 0;
    /// The current message gets no reply.
    virtual void suppressReply() = 0;
    /// Whether a data message may get a reply at all.
    virtual bool repliesToData() const = 0;

    virtual const Route& getRoute() const = 0;
    /// Whether a `PortCommand` precedes each message.
    virtual bool canEscape() const = 0;
    /// Whether the carrier has no connection, so that a sender's end is never seen.
    virtual bool isConnectionless() const = 0;
    virtual bool checkStreams() const = 0;
    virtual void resetStreams() = 0;
    /// Always invalid; a message's reader knows where it came from.
    virtual const Address& getRemoteAddress() const = 0;
    /// The stream, for the addresses of the connection's ends.
    virtual const TwoWayStream& getStreams() const = 0;

    /// The other side of the same object, which may be deleted through either.
    virtual OutputProtocol& getOutput() = 0;
    virtual OutputStream& getOutputStream() = 0;
    virtual InputStream& getInputStream() = 0;
};

} // namespace vorn::os::impl
