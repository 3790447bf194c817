#pragma once

#include <vorn/os/impl/Carrier.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/MessageInputStream.h>
#include <vorn/os/impl/OutputProtocol.h>
#include <vorn/os/impl/ShiftStream.h>
#include <vorn/os/impl/StreamConnectionReader.h>

#include <vorn/os/Clock.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::os::impl {

/// The engine of one connection, in both directions. It runs the steps of the handshake and of each message in order,
/// asks the carrier how each is done, and supplies the standard ways. For one thread at a time, except for `interrupt`.
class Protocol final : public OutputProtocol, public InputProtocol {
public:
    explicit Protocol(std::unique_ptr<TwoWayStream> connection);
    ~Protocol() override;

    bool open(const Route& wanted) override;
    bool open(std::string_view name) override;
    Progress getProgress() const override;
    void close() override;
    void interrupt() override;

    bool write(const SizedWriter& message) override;
    bool beginWrite(const SizedWriter& message) override;
    bool finishWrite(const SizedWriter& message) override;
    bool gotReply() const override { return replied; }
    ConnectionReader& beginRead() override;
    void endRead() override;
    void suppressReply() override { reader.suppressReply(); }
    bool repliesToData() const override { return carrier().repliesToData(); }

    void setRoute(const Route& newRoute) override;
    const Route& getRoute() const override { return route; }
    const Address& getRemoteAddress() const override;

    bool isOk() const override { return isActive() && checkStreams(); }
    bool isActive() const override { return carrier().isActive(); }
    bool checkStreams() const override { return stream.isOk(); }
    void resetStreams() override { stream.reset(); }
    bool isTextMode() const override { return carrier().isTextMode(); }
    bool isConnectionless() const override { return carrier().isConnectionless(); }
    bool supportReply() const override { return carrier().supportReply(); }
    bool canEscape() const override { return delegate == nullptr || delegate->canEscape(); }
    bool isLocal() const override { return delegate != nullptr && delegate->isLocal(); }

    InputProtocol& getInput() override { return *this; }
    OutputProtocol& getOutput() override { return *this; }
    OutputStream& getOutputStream() override { return stream.getOutputStream(); }
    InputStream& getInputStream() override { return stream.getInputStream(); }

    // The rest is for carriers. First, the handshake:

    /// For the addresses of the connection's ends.
    const TwoWayStream& getStreams() const override { return stream; }
    /// Closes the stream and goes on with another. Only the stream held here is reached by `interrupt`, so a new one
    /// is put here before anything waits on it.
    void takeStream(std::unique_ptr<TwoWayStream> next);
    /// Hands the stream out, to be wrapped.
    std::unique_ptr<TwoWayStream> giveStream();

    void setCarrier(std::string_view name);
    /// Runs a step that waits for the peer. One that is silent or stopped for `limit` fails it, and the connection.
    bool beforeDeadline(Clock::Duration limit, const std::function<bool()>& step);
    /// Writes the bytes at once.
    bool send(std::string_view bytes);
    bool sendCarrierHeader();
    bool sendSenderName();
    /// The sender's name, followed by the carrier's modifiers.
    std::string getSenderText() const;
    bool defaultExpectSenderName();
    /// The number in the next standard header; -1 when none comes.
    int readHeaderNumber();

    // Then the steps of a message:

    bool sendIndex();
    /// Has the bytes leave in front of the content, in the same write.
    void prependToContent(std::string_view bytes) { prefix += bytes; }
    bool defaultSendIndex();
    bool sendContent();
    bool defaultExpectIndex();
    /// Sends the carrier's acknowledgement, in one write with the reply.
    bool defaultSendAck();
    bool defaultExpectAck();
    /// The input, including what was looked at in search of a reply.
    MessageInputStream& getMessageInput() { return input; }
    /// The object that comes in place of the current message's bytes.
    void setReference(Portable* object) { reference = object; }

private:
    Carrier& carrier() const;
    std::unique_ptr<Carrier> exchangeCarrier(std::unique_ptr<Carrier> next);
    bool expectCarrierHeader();

    /// The route as a reader of what comes in names its ends: one from the target comes from the route's to-name.
    Route incoming(bool fromTarget) const;
    bool expectIndex();
    bool expectBlockLengths(std::size_t blockCount, std::size_t replyCount);
    bool awaitReply();
    void readReply(PortReader& handler);
    void sendPendingAck();

    Logger& log = Logger::get();
    ShiftStream stream;
    Route route{"null", "null", "tcp"};
    Address remoteAddress;

    std::unique_ptr<Carrier> delegate;
    /// While `open` reads the rest of the handshake of a carrier whose sender asks its name server on the way, when it
    /// has taken longer than it may; otherwise the end of time.
    std::atomic<Clock::TimePoint> overdue = Clock::TimePoint::max();
    /// Whether this side opened the connection, so that what it reads comes from the target.
    bool opened = false;
    bool interrupted = false;
    /// Guards `interrupted`, and keeps the carrier in its place while it is interrupted. Taken before the stream's
    /// lock.
    std::mutex interruptMutex;

    // The message being sent. The buffers are kept from one to the next.
    const SizedWriter* writer = nullptr;
    std::string prefix;
    std::vector<std::string_view> outgoing;
    bool replyCame = false;
    bool replied = false;
    /// Something else came in place of the last acknowledgement, which is still to be read.
    bool ackOverdue = false;

    // The message being received.
    MessageInputStream input{stream.getInputStream()};
    StreamConnectionReader reader;
    std::size_t messageLength = 0;
    Portable* reference = nullptr;
    bool reading = false;
    /// Whoever clears this sends the acknowledgement.
    std::atomic<bool> pendingAck = false;
};

} // namespace vorn::os::impl
