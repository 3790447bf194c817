/*
 * Sets up and runs a two-way byte stream over two shared memory rings. The connecting side creates
 * its ring and greets; the accepting side opens that ring, creates its own and greets back, so a
 * greeting never arrives before the ring it speaks of exists. Afterwards reads and writes touch
 * only the rings, and a failure in either closes the whole stream.
 */
#include "ShmemHybridStream.h"

#include "src/connection/Resolve.h"
#include "src/connection/Restarting.h"

#include <vorn/os/Clock.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>

#include <ace/OS_NS_sys_socket.h>

#include <array>

namespace vorn::os::impl {
namespace {

using namespace std::chrono_literals;

/// Says that the ring of the side that sends it exists: a kind, and the ring's size.
using Greeting = std::array<NetType::NetInt32, 2>;
enum GreetingKind : int { GREETING_OF_SENDER = 0, GREETING_OF_RECEIVER = 1 };

constexpr auto kProbeInterval = 50ms;
/// A peer may leave the first connection just before it takes its step on the second.
constexpr auto kGracePeriod = 750ms;

} // namespace

int ShmemHybridStream::open(const Address& address, bool sender, TwoWayStream& opening) {
    if (sender) {
        return connect(address, opening);
    }
    if (!listener.open(address.getPort())) {
        return fail("ShmemHybridStream open result-1");
    }
    // With port 0 the system picks the port, so the real one is read back here for the carrier to
    // send to the peer. The remote address is provisional until `nameRings`.
    localAddress = listener.getLocalAddress();
    remoteAddress = localAddress;
    return 0;
}

int ShmemHybridStream::connect(const Address& address, TwoWayStream& opening) {
    std::optional<sockaddr_in> peer = resolve(address);
    const auto connectToPeer = [&] {
        return ACE_OS::connect(socket.getHandle(), reinterpret_cast<sockaddr*>(&*peer), sizeof *peer);
    };
    // Left to `connect`, the port number that names the ring might be shared with another connection.
    if (!peer || !socket.open(SOCK_STREAM) || !socket.bind({kAnyInterface, 0}) || restarting(connectToPeer) != 0) {
        return fail("ShmemHybridStream client returned -1");
    }
    nameRings();
    if (!writer.open()) {
        return fail("ShmemHybridStream can't create shared memory");
    }
    const std::ptrdiff_t sent = sendGreeting(GREETING_OF_SENDER);
    // A failed send skips the wait for an answer, and its result is reported instead.
    if (const std::ptrdiff_t result = sent > 0 ? receiveGreeting(opening) : sent; result <= 0) {
        return fail(concat("Socket returned ", result));
    }
    if (!reader.open()) {
        return fail("ShmemHybridStream can't create shared memory");
    }
    // Set last, so that `isOk` stays false until both rings are open.
    usable = true;
    return 0;
}

int ShmemHybridStream::accept(TwoWayStream& opening) {
    // The steps run in this order and stop at the first failure. A connection from a host other
    // than the one on `opening` fails the handshake; no second one is awaited.
    const bool connected = awaitPeer(opening, [this](auto limit) { return listener.awaitConnection(limit); }) &&
                           listener.accept(socket) &&
                           socket.getRemoteAddress().getName() == opening.getRemoteAddress().getName();
    listener.close();
    if (!connected) {
        return fail("ShmemHybridStream server returned -1");
    }
    nameRings();
    if (const std::ptrdiff_t result = receiveGreeting(opening); result <= 0) {
        return fail(concat("Socket returned ", result));
    }
    if (!reader.open() || !writer.open()) {
        return fail("ShmemHybridStream can't create shared memory");
    }
    if (sendGreeting(GREETING_OF_RECEIVER) <= 0) {
        return fail("ShmemHybridStream socket writing error");
    }
    usable = true;
    return 0;
}

// Each ring is named by its writer's port, so both ends agree without exchanging names: if the
// sender has port 40001 and the receiver 40002, the sender writes ring 40001 and the receiver
// reads it. Needs a connected socket.
void ShmemHybridStream::nameRings() {
    localAddress = socket.getLocalAddress();
    remoteAddress = socket.getRemoteAddress();
    writer.setPort(localAddress.getPort());
    reader.setPort(remoteAddress.getPort());
}

/// A peer that is merely slow is waited for without limit.
bool ShmemHybridStream::awaitPeer(TwoWayStream& opening,
                                  const std::function<bool(std::chrono::milliseconds)>& arrives) const {
    const Clock& clock = Clock::system();
    Clock::TimePoint lastSeen = clock.now();
    while (!interrupted) {
        // Taken before the probe, so a peer gets one more chance after the grace period. If it
        // left at 0 ms, the first round starting after 750 ms still probes, and only then gives
        // up.
        const bool overdue = clock.now() - lastSeen > kGracePeriod;
        if (arrives(kProbeInterval)) {
            return true;
        }
        if (!opening.getInputStream().hasPeerLeft()) {
            lastSeen = clock.now();
        } else if (overdue) {
            break;
        }
    }
    return false;
}

std::ptrdiff_t ShmemHybridStream::sendGreeting(int kind) {
    const Greeting greeting{kind, ShmemRing::kFirstSize};
    return ACE_OS::send(socket.getHandle(), reinterpret_cast<const char*>(&greeting), sizeof greeting, MSG_NOSIGNAL);
}

std::ptrdiff_t ShmemHybridStream::receiveGreeting(TwoWayStream& opening) {
    std::array<char, sizeof(Greeting)> greeting{};
    // TCP may deliver a greeting in pieces, so each turn waits again and fills only what is left.
    // Gives 0 when the peer closed the socket, and -1 on an error or when the wait was given up.
    for (Bytes rest = greeting; !rest.empty();) {
        const ssize_t count = awaitPeer(opening, [this](auto limit) { return socket.awaitInput(limit); })
                                  ? ACE_OS::recv(socket.getHandle(), rest.data(), rest.size(), 0)
                                  : -1;
        if (count <= 0) {
            return count;
        }
        rest = rest.subspan(count);
    }
    return std::ssize(greeting);
}

int ShmemHybridStream::fail(std::string_view reason) {
    Logger::get().error(reason);
    close();
    return -1;
}

std::ptrdiff_t ShmemHybridStream::read(Bytes block) {
    if (!reader.read(block)) {
        failRings();
        return -1;
    }
    return std::ssize(block);
}

void ShmemHybridStream::writeBlocks(std::span<const std::string_view> blocks) {
    if (!writer.write(blocks)) {
        failRings();
    }
}

void ShmemHybridStream::failRings() {
    // Asked before `close`, which drops the mappings and with them the guards that notice the
    // damage.
    if (reader.isDamaged() || writer.isDamaged()) {
        Logger::get().error("ShmemHybridStream: the peer cut its shared memory short");
    }
    close();
}

void ShmemHybridStream::interrupt() {
    // Ends `awaitPeer` after its current probe, while the rings are told separately. Nothing is
    // unmapped or closed here, as another thread may still be using it.
    interrupted = true;
    reader.interrupt();
    writer.interrupt();
}

void ShmemHybridStream::close() {
    usable = false;
    // The files go first: once the socket is closed, their names may pass to another connection.
    reader.close();
    writer.close();
    socket.close();
    listener.close();
}

} // namespace vorn::os::impl
