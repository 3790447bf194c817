#pragma once

#include <vorn/os/impl/InputProtocol.h>
#include <vorn/os/impl/SizedWriter.h>

namespace vorn::os::impl {

/// The sending side of a connection. For one thread at a time, except for `interrupt`.
///
/// `write`, `isOk`, `isActive`, `isTextMode`, `isConnectionless` and `supportReply` need a carrier: they may be called
/// only after an `open` whose carrier exists, and before `close`.
class OutputProtocol {
public:
    virtual ~OutputProtocol() = default;

    /// Shakes hands with the receiver, over the carrier that the route names.
    virtual bool open(const Route& route) = 0;
    virtual void close() = 0;
    /// Fails whatever the connection is waiting for, now and later. Any thread may call it at any time, also during
    /// `open` and `close`.
    virtual void interrupt() = 0;

    /// Sends one message, and lets its reply handler read the reply if one comes. Gives whether the message was sent
    /// and, on a carrier with acknowledgements, acknowledged.
    virtual bool write(const SizedWriter& writer) = 0;
    /// `write` in two halves, so that one thread may send a message on several connections before it waits on any:
    /// the first sends, and gives false when that failed; the second, which follows only a first that succeeded,
    /// takes the reply and the acknowledgement. Unless they are overridden, the first half does all the work.
    virtual bool beginWrite(const SizedWriter& writer) { return write(writer); }
    virtual bool finishWrite(const SizedWriter& /*writer*/) { return true; }
    /// Whether the last `write` got a reply that its handler could read. A missing reply does the connection no harm.
    /// On "fast_tcp" nothing marks a reply as missing, so `write` waits for one as long as the connection lasts.
    virtual bool gotReply() const = 0;

    /// Modifiers in the sender's name, as in "/a (log in)", move to the carrier's, as in "tcp+log.in".
    virtual void setRoute(const Route& route) = 0;
    virtual const Route& getRoute() const = 0;

    /// Whether the connection works and its carrier may send now.
    virtual bool isOk() const = 0;
    /// Whether the carrier may send now.
    virtual bool isActive() const = 0;
    /// Whether the connection works.
    virtual bool checkStreams() const = 0;
    virtual bool isTextMode() const = 0;
    virtual bool isConnectionless() const = 0;
    /// Whether a `PortCommand` precedes each message.
    virtual bool canEscape() const = 0;
    virtual bool supportReply() const = 0;
    /// Whether messages are handed over as objects.
    virtual bool isLocal() const = 0;

    /// The other side of the same object, which may be deleted through either.
    virtual InputProtocol& getInput() = 0;
    virtual OutputStream& getOutputStream() = 0;
    virtual InputStream& getInputStream() = 0;
};

} // namespace vorn::os::impl
