#pragma once

#include "ShmemRingReader.h"
#include "ShmemRingWriter.h"

#include <vorn/os/impl/SocketAcceptor.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <functional>

namespace vorn::os::impl {

/// A connection between two processes of one user on one machine, through a ring in shared memory for each direction.
/// A TCP connection sets the rings up, and then only serves to notice the peer's death.
///
/// For one thread at a time, except for `interrupt`.
class ShmemHybridStream final : public TwoWayStream, public InputStream, public OutputStream {
public:
    ~ShmemHybridStream() override { close(); }

    // The handshake. `opening` is the connection on which the two sides agreed to meet: soon after the peer has left
    // it, waiting for the peer fails. Both give 0, or -1 on failure.

    /// A sender connects to the address. A receiver listens on its port, and goes on with `accept`.
    int open(const Address& address, bool sender, TwoWayStream& opening);
    int accept(TwoWayStream& opening);

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return localAddress; }
    const Address& getRemoteAddress() const override { return remoteAddress; }

    using InputStream::read;
    /// Fills the whole block, or gives -1.
    std::ptrdiff_t read(Bytes block) override;
    using OutputStream::write;
    void write(std::string_view block) override { writeBlocks({&block, 1}); }
    void writeBlocks(std::span<const std::string_view> blocks) override;

    void interrupt() override;
    void close() override;
    void reset() override { close(); }
    bool isOk() const override { return usable && reader.isOpen() && writer.isOpen(); }

private:
    int connect(const Address& address, TwoWayStream& opening);
    void nameRings();
    bool awaitPeer(TwoWayStream& opening, const std::function<bool(std::chrono::milliseconds)>& arrives) const;
    std::ptrdiff_t sendGreeting(int kind);
    std::ptrdiff_t receiveGreeting(TwoWayStream& opening);
    int fail(std::string_view reason);
    void failRings();

    Address localAddress;
    Address remoteAddress;
    SocketAcceptor listener;
    Socket socket;
    ShmemRingReader reader{socket};
    ShmemRingWriter writer;
    std::atomic<bool> usable = false;
    std::atomic<bool> interrupted = false;
};

} // namespace vorn::os::impl
