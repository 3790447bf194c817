/*
 * Accepts incoming TCP connections for one address and makes outgoing ones, handing out each as a
 * protocol that owns its stream. Reading needs an earlier successful open.
 */
#include <vorn/os/impl/TcpFace.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <system_error>
#include <utility>

namespace vorn::os::impl {
namespace {

// The peer is the acceptor for an incoming connection and an address for an outgoing one. A
// negative result from the stream's open gives null, and the stream is destroyed.
template <typename Peer>
std::unique_ptr<Protocol> connectionWith(Peer& peer) {
    auto stream = std::make_unique<SocketTwoWayStream>();
    return stream->open(peer) < 0 ? nullptr : std::make_unique<Protocol>(std::move(stream));
}

} // namespace

bool TcpFace::open(const Address& address) {
    const Logger log("TcpFace", &Logger::get());
    VORN_DEBUG(log, "opening for address ", address.toString());
    place = address;
    return acceptor.open(address.getPort());
}

std::unique_ptr<InputProtocol> TcpFace::read() {
    std::unique_ptr<InputProtocol> connection = connectionWith(acceptor);
    const int shortage = connection ? 0 : acceptor.getShortage();
    // The port tries again at once, so a shortage is told when it begins, not at every try.
    if (shortage != 0 && !std::exchange(starved, true)) {
        Logger::get().error("Cannot accept connections to ", place.describe(),
                            " for now: ", std::generic_category().message(shortage),
                            "; they wait in the queue until descriptors are freed");
    }
    // A try that fails for another reason keeps the flag; a connection clears it, so that the next
    // shortage is told again.
    starved = starved && !connection;
    return connection;
}

std::unique_ptr<OutputProtocol> TcpFace::write(const Address& address) { return connectionWith(address); }

} // namespace vorn::os::impl
