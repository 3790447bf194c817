#pragma once

#include <vorn/os/Clock.h>
#include <vorn/os/impl/Socket.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::os::impl {

/// Messages in UDP datagrams, to one peer or to a multicast group. Each packet begins with the CRC-32 of its payload
/// and its number within the message. A packet that is damaged or out of turn fails one read, and the stream goes on.
///
/// A stream either sends or receives: once it has been read from, it ignores writes. For one thread at a time, except
/// for `interrupt`, which ends a reader's wait but not what has already come.
class DgramTwoWayStream : public TwoWayStream, public InputStream, public OutputStream {
public:
    static constexpr std::size_t kPacketHeaderLength = 8;

    explicit DgramTwoWayStream(Clock& clock = Clock::system()) : clock(clock) {}

    /// Sets the packet sizes. A size of 0 is left to VORN_DGRAM_SIZE, VORN_UDP_SIZE and VORN_MCAST_SIZE.
    bool allocate(std::size_t readSize = 0, std::size_t writeSize = 0);

    /// Opens on the port of `local`, on every interface, for sending to `remote`.
    bool open(const Address& local, const Address& remote);
    /// The same, on a port that the system chooses.
    bool open(const Address& remote);
    /// Opens for sending to a group.
    bool openMcast(const Address& group, const Address& interfaceAddress);
    /// Opens for sending to a group, or for receiving from it. Without an interface the routing table chooses one.
    bool join(const Address& group, bool sender, const Address& interfaceAddress = {});
    /// Passes over the datagrams of every host but the remote one.
    void ignoreStrangers() { strangersIgnored = true; }

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return localAddress; }
    const Address& getRemoteAddress() const override { return remoteAddress; }

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override;
    /// Waits until the last `length` bytes of the message are here, so that reading them cannot fail. Gives false,
    /// and drops the message, when they do not come or more than these come.
    bool gather(std::size_t length);

    using OutputStream::write;
    void write(std::string_view block) override;
    /// Sends what has been written, as one packet.
    void flush() override;

    void reset() override;
    void beginPacket() override { packetCounter = 0; }
    void endPacket() override;

    void interrupt() override;
    void close() override;
    bool isOk() const override { return usable; }

protected:
    // A stream without a socket takes its packets from `monitorPacket` and leaves them there.
    virtual void onMonitorInput() {}
    virtual void onMonitorOutput() {}
    std::string monitorPacket;

private:
    bool joinMcast(const Address& group, const Address& interfaceAddress, bool membership);
    bool addMembership(std::uint32_t group, std::uint32_t interface);
    bool aimAt(const Address& remote);
    void finishOpening();

    bool takePacket();
    std::optional<std::string_view> receivePacket();
    std::optional<std::string_view> receiveDatagram();
    bool isPastTheEnd(ssize_t count);
    std::string_view receiveMonitorPacket();
    void dropMessage();
    bool sendPacket(std::string_view packet);

    Clock& clock;
    Socket socket;
    Address localAddress;
    Address remoteAddress;
    /// The remote end, in network byte order.
    std::uint32_t remoteHost = 0;
    std::uint16_t remotePort = 0;
    bool multicastMode = false;
    bool strangersIgnored = false;
    bool reader = false;
    std::atomic<bool> usable = true;
    /// Set by `interrupt`. From then on the reader takes only what has come.
    std::atomic<bool> ending = false;
    /// The interfaces on which a receiver has joined its group.
    std::vector<std::uint32_t> memberships;
    std::size_t drained = 0;
    std::size_t receiveRoom = 0;

    /// The number of the next packet to send or to expect.
    std::uint32_t packetCounter = 0;
    std::string writeBuffer;
    std::size_t writeAvailable = kPacketHeaderLength;

    std::string readBuffer;
    /// A message of several packets, put together by `gather`.
    std::string gathered;
    /// What is still to be read, in one of the two buffers above.
    std::string_view unread;
    /// The first packet of the next message, when it came in place of the rest of this one.
    std::optional<std::string_view> heldPacket;
    /// How many datagrams the system had thrown away for lack of room when the latest one came.
    std::uint32_t overflows = 0;

    bool bufferAlertNeeded = false;
    int errorCount = 0;
    std::optional<Clock::TimePoint> lastReportTime;
};

} // namespace vorn::os::impl
