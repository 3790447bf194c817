#pragma once

#include <vorn/os/impl/Face.h>
#include <vorn/os/impl/SocketAcceptor.h>

namespace vorn::os::impl {

/// Listens on a TCP port of every interface, and connects over TCP.
class TcpFace final : public Face {
public:
    bool open(const Address& address) override;
    void close() override { acceptor.close(); }
    std::unique_ptr<InputProtocol> read() override;
    bool awaitConnection(std::chrono::milliseconds limit) override { return acceptor.awaitConnection(limit); }
    std::unique_ptr<OutputProtocol> write(const Address& address) override;

private:
    SocketAcceptor acceptor;
    Address place;
    /// Whether accepting has failed for want of descriptors since the last connection it took.
    bool starved = false;
};

} // namespace vorn::os::impl
