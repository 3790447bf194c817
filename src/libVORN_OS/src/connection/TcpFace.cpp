#include <vorn/os/impl/TcpFace.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <utility>

namespace vorn::os::impl {
namespace {

template <typename Peer>
std::unique_ptr<Protocol> connectionWith(Peer& peer) {
    auto stream = std::make_unique<SocketTwoWayStream>();
    return stream->open(peer) < 0 ? nullptr : std::make_unique<Protocol>(std::move(stream));
}

} // namespace

bool TcpFace::open(const Address& address) {
    const Logger log("TcpFace", &Logger::get());
    VORN_DEBUG(log, "opening for address ", address.toString());
    return acceptor.open(address.getPort());
}

std::unique_ptr<InputProtocol> TcpFace::read() { return connectionWith(acceptor); }

std::unique_ptr<OutputProtocol> TcpFace::write(const Address& address) { return connectionWith(address); }

} // namespace vorn::os::impl
