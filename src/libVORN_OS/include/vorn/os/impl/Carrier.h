#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vorn::os::impl {

class Protocol;
class SizedWriter;

/// Decides how one connection behaves: how it opens, how messages are framed, and what flows back. Each step gives
/// whether it succeeded. For the connection's thread, except for `interrupt`.
class Carrier {
public:
    virtual ~Carrier() = default;

    /// A fresh carrier of the same kind and settings.
    virtual std::unique_ptr<Carrier> create() const = 0;
    virtual std::string_view getName() const = 0;
    virtual std::string toString() const = 0;

    /// The first eight bytes of a connection on this carrier.
    virtual std::string getHeader() const = 0;
    /// Whether a connection that begins with these eight bytes is for this carrier.
    virtual bool checkHeader(std::string_view header) const = 0;
    virtual void setParameters(std::string_view header) = 0;

    virtual bool isConnectionless() const = 0;
    virtual bool canAccept() const = 0;
    virtual bool canOffer() const = 0;
    virtual bool isTextMode() const = 0;
    /// Whether a `PortCommand` precedes each message.
    virtual bool canEscape() const = 0;
    virtual bool requireAck() const = 0;
    /// The bytes of an acknowledgement, by which a sender also knows that no reply precedes it.
    virtual std::string_view getAck() const = 0;
    virtual bool supportReply() const = 0;
    /// Whether what a port's owner writes back to a data message reaches the sender. The answers to port commands
    /// always do.
    virtual bool repliesToData() const = 0;
    /// Whether messages are handed over as objects inside one process.
    virtual bool isLocal() const = 0;
    /// Whether it may send now.
    virtual bool isActive() const = 0;

    /// How many name requests the sending side makes between the first and the last bytes of its header. Both sides
    /// wait that much longer for the handshake.
    virtual int getNameRequestsInHeader() const { return 0; }

    // The sending side, in order.
    virtual bool prepareSend(Protocol& proto) = 0;
    virtual bool sendHeader(Protocol& proto) = 0;
    virtual bool expectReplyToHeader(Protocol& proto) = 0;
    virtual bool write(Protocol& proto, const SizedWriter& writer) = 0;
    virtual bool sendIndex(Protocol& proto) = 0;
    virtual bool expectAck(Protocol& proto) = 0;

    // The receiving side, in order.
    virtual bool expectSenderSpecifier(Protocol& proto) = 0;
    virtual bool expectExtraHeader(Protocol& proto) = 0;
    virtual bool respondToHeader(Protocol& proto) = 0;
    virtual bool expectIndex(Protocol& proto) = 0;
    virtual bool sendAck(Protocol& proto) = 0;

    /// Fails every wait, now and later, that is not a wait on the stream. Comes from any thread, at any time up to
    /// the end of `close`.
    virtual void interrupt() = 0;
    virtual void close() = 0;
};

} // namespace vorn::os::impl
