#pragma once

#include <vorn/os/impl/Socket.h>
#include <vorn/os/impl/SocketAcceptor.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>

namespace vorn::os::impl {

/// A TCP connection. Each write leaves at once, in one system call however many blocks it has. Small reads are
/// served from a buffer, and large ones go straight to their destination.
///
/// One thread may read while another writes. Any thread may call `interrupt`, which wakes both.
class SocketTwoWayStream : public TwoWayStream, public InputStream, public OutputStream {
public:
    /// Connects, under the calling thread's `CancellationScope`. Gives 0, or -1 on failure.
    int open(const Address& address);
    /// Waits for a connection. Gives 0, or -1 on failure.
    int open(SocketAcceptor& acceptor);

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return localAddress; }
    const Address& getRemoteAddress() const override { return remoteAddress; }

    using InputStream::read;
    /// Fills the whole block. Gives 0 when the peer closes first, and -1 on any other failure.
    std::ptrdiff_t read(Bytes block) override;
    void keepWritableAtEnd() override { writableAtEnd = true; }

    using OutputStream::write;
    void write(std::string_view block) override;
    void writeBlocks(std::span<const std::string_view> blocks) override;
    void offer(std::string_view block) override { socket.offer(block); }

    bool hasPeerLeft() const override { return !usable || socket.hasPeerLeft(); }
    void interrupt() override;
    void close() override;
    bool isOk() const override { return usable; }
    Heard getHeard() const override;

private:
    static constexpr std::size_t kBufferLength = 16384;

    bool connectTo(const Address& address);
    int finishOpening(bool connected);
    void updateAddresses();
    std::size_t takeBuffered(Bytes block);
    void writeGathered(std::span<const std::string_view> blocks);
    void failWrite();

    Socket socket;
    Address localAddress;
    Address remoteAddress;
    std::atomic<bool> usable = false;
    std::atomic<std::uint64_t> received = 0;
    /// When the last bytes came; before the first, the start of time.
    std::atomic<Clock::TimePoint> lastReceived = Clock::TimePoint::min();
    bool writableAtEnd = false;
    /// The peer has closed its half, and `writableAtEnd` kept the stream usable for writing.
    bool inputEnded = false;

    /// The part of `buffer` that has been received and not yet read.
    std::string_view buffered;
    std::array<char, kBufferLength> buffer;

    std::optional<std::stop_callback<std::function<void()>>> cancellation;
};

} // namespace vorn::os::impl
