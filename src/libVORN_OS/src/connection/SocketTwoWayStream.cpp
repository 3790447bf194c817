/*
 * Carries a connection's bytes over a TCP socket, which it either connects itself or takes from an
 * acceptor. Both ways of opening end in `finishOpening`, which sets `usable`; reads and writes run
 * only while that flag holds, and an error or `interrupt` clears it. Small reads go through a
 * buffer and large ones straight to the caller. Small groups of blocks are copied together, larger
 * ones gathered by the system.
 */
#include <vorn/os/impl/SocketTwoWayStream.h>

#include "Resolve.h"
#include "Restarting.h"

#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/PeerLimits.h>

#include <ace/Flag_Manip.h>
#include <ace/OS_NS_poll.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/Time_Value.h>
#include <ace/os_include/netinet/os_tcp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace vorn::os::impl {
namespace {

/// Up to this length, copying blocks together costs less than having the system gather them.
constexpr std::size_t kLargestCopiedWrite = 2048;
/// The most blocks that the system gathers in one call.
constexpr std::size_t kMostGatheredBlocks = 1024;

/// Waits for the outcome of a connect that is under way, and makes the socket a blocking one. A peer whose queue of
/// connections is full leaves the attempt hanging, so it has a deadline, which signals that cut the wait short do not
/// put off.
bool awaitConnection(int handle) {
    pollfd ready{handle, POLLOUT, 0};
    const auto deadline = std::chrono::steady_clock::now() + peer::kHandshake;
    const int outcome = restarting([&] {
        // Worked out anew for each try, so interrupted waits share one deadline. Rounding up turns
        // a last 0.4 ms into 1 ms instead of a poll that does not wait, and the floor of zero
        // keeps a passed deadline from giving a negative time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return ACE_OS::poll(&ready, 1, ACE_Time_Value(std::max(left, std::chrono::milliseconds::zero())));
    });
    // A refused connection also ends the wait, but with POLLERR or POLLHUP set, so a positive
    // outcome alone does not prove success.
    return outcome > 0 && (ready.revents & (POLLERR | POLLHUP)) == 0 && ACE::clr_flags(handle, ACE_NONBLOCK) == 0;
}

// Sends everything unless an error occurs, and changes the pieces as it goes. If 7 bytes of pieces
// of 4 and 6 are taken, the first piece is dropped and the second starts 3 bytes further on, with
// 3 left.
bool sendAll(int handle, std::span<iovec> pieces) {
    while (!pieces.empty()) {
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        const ssize_t result = restarting([&] { return ACE_OS::sendmsg(handle, &message, MSG_NOSIGNAL); });
        if (result < 0) {
            return false;
        }
        auto sent = static_cast<std::size_t>(result);
        // Comparing with >= also drops empty pieces, which would otherwise keep the loop from
        // ending.
        while (!pieces.empty() && sent >= pieces.front().iov_len) {
            sent -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (sent > 0) {
            pieces.front() = {static_cast<char*>(pieces.front().iov_base) + sent, pieces.front().iov_len - sent};
        }
    }
    return true;
}

} // namespace

int SocketTwoWayStream::open(const Address& address) {
    if (!std::in_range<std::uint16_t>(address.getPort())) {
        return -1;
    }
    return finishOpening(connectTo(address));
}

bool SocketTwoWayStream::connectTo(const Address& address) {
    std::optional<sockaddr_in> peer = resolve(address);
    if (!peer || !socket.open(SOCK_STREAM | SOCK_NONBLOCK)) {
        return false;
    }
    // The socket does not block, so EINPROGRESS is the usual answer and means that the outcome is
    // still to be awaited.
    if (ACE_OS::connect(socket.getHandle(), reinterpret_cast<sockaddr*>(&*peer), sizeof *peer) != 0 &&
        errno != EINPROGRESS) {
        return false;
    }
    // Only now is there an attempt that shutting the socket down would end.
    cancellation.emplace(CancellationScope::current(), [this] { interrupt(); });
    return awaitConnection(socket.getHandle());
}

int SocketTwoWayStream::open(SocketAcceptor& acceptor) { return finishOpening(acceptor.accept(socket)); }

int SocketTwoWayStream::finishOpening(bool connected) {
    updateAddresses();
    usable = connected;
    return connected ? 0 : -1;
}

void SocketTwoWayStream::updateAddresses() {
    const int on = 1;
    // Small writes go out at once instead of waiting for the peer to confirm earlier ones.
    ACE_OS::setsockopt(socket.getHandle(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    localAddress = socket.getLocalAddress();
    remoteAddress = socket.getRemoteAddress();
}

// Fills the whole block or fails; a block cut short by the end of input is not reported as partly
// read. The result is the block's size, 0 when the input ends during the call, or -1 on an error
// or when no reading is possible any more.
std::ptrdiff_t SocketTwoWayStream::read(Bytes block) {
    if (!usable || inputEnded) {
        return -1;
    }
    Bytes rest = block.subspan(takeBuffered(block));
    while (!rest.empty()) {
        // A rest at least as long as the buffer is received in place, which saves a copy. A
        // shorter one fills the buffer with whatever has arrived, and later reads draw on that
        // first.
        const bool direct = rest.size() >= buffer.size();
        const Bytes target = direct ? rest : Bytes(buffer);
        const ssize_t count =
            restarting([&] { return ACE_OS::recv(socket.getHandle(), target.data(), target.size(), 0); });
        // `interrupt` may have come while recv waited, so its result no longer counts.
        if (!usable) {
            return -1;
        }
        // The peer has only finished sending. `usable` stays set so that writing can go on, while
        // `inputEnded` stops further reads.
        if (count == 0 && writableAtEnd) {
            inputEnded = true;
            VORN_DEBUG(Logger::get(), "socket input ended");
            return 0;
        }
        if (count <= 0) {
            usable = false;
            VORN_DEBUG(Logger::get(), "bad socket read");
            return count;
        }
        received += static_cast<std::uint64_t>(count);
        lastReceived = Clock::system().now();
        if (direct) {
            rest = rest.subspan(count);
        } else {
            buffered = {buffer.data(), static_cast<std::size_t>(count)};
            rest = rest.subspan(takeBuffered(rest));
        }
    }
    return std::ssize(block);
}

TwoWayStream::Heard SocketTwoWayStream::getHeard() const {
    // Loaded once, so that the test and the returned time agree even if a read updates it
    // meanwhile. The smallest time point stands for nothing received yet.
    const Clock::TimePoint last = lastReceived;
    return {received, last != Clock::TimePoint::min() ? std::optional(last) : std::nullopt};
}

std::size_t SocketTwoWayStream::takeBuffered(Bytes block) {
    // Copies no more than the shorter of the two holds, so either may be empty.
    const std::size_t count = buffered.copy(block.data(), block.size());
    buffered.remove_prefix(count);
    return count;
}

void SocketTwoWayStream::write(std::string_view block) {
    // The system may take only part of a block, so the rest is offered again.
    while (usable && !block.empty()) {
        const ssize_t count =
            restarting([&] { return ACE_OS::send(socket.getHandle(), block.data(), block.size(), MSG_NOSIGNAL); });
        if (count < 0) {
            failWrite();
            return;
        }
        block.remove_prefix(count);
    }
}

void SocketTwoWayStream::writeBlocks(std::span<const std::string_view> blocks) {
    std::array<char, kLargestCopiedWrite> joined;
    std::size_t length = 0;
    for (const std::string_view block : blocks) {
        // Nothing has been sent yet, so gathering can start over with all blocks. Blocks of 2000
        // and 48 bytes just fit and are copied; 2000 and 49 are gathered.
        if (block.size() > joined.size() - length) {
            writeGathered(blocks);
            return;
        }
        length += block.copy(joined.data() + length, block.size());
    }
    write({joined.data(), length});
}

void SocketTwoWayStream::writeGathered(std::span<const std::string_view> blocks) {
    std::array<iovec, kMostGatheredBlocks> pieces;
    while (usable && !blocks.empty()) {
        // More blocks than one call takes go in several rounds: 2500 make 1024, 1024 and 452.
        // After a failure `usable` is false, which ends the loop.
        const std::size_t count = std::min(blocks.size(), pieces.size());
        std::ranges::transform(blocks.first(count), pieces.begin(), [](std::string_view block) {
            return iovec{const_cast<char*>(block.data()), block.size()};
        });
        if (!sendAll(socket.getHandle(), {pieces.data(), count})) {
            failWrite();
        }
        blocks = blocks.subspan(count);
    }
}

void SocketTwoWayStream::failWrite() {
    usable = false;
    VORN_DEBUG(Logger::get(), "bad socket write");
}

void SocketTwoWayStream::interrupt() {
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "^^^^^^^^^^^ interrupting socket");
    const bool wasUsable = usable.exchange(false);
    // Done even if the stream was not usable, because a connect still under way has not set the
    // flag yet and must be ended too.
    socket.shutDown();
    if (wasUsable) {
        VORN_DEBUG(log, "^^^^^^^^^^^ interrupting socket reader");
        VORN_DEBUG(log, "^^^^^^^^^^^ interrupting socket writer");
        VORN_DEBUG(log, "^^^^^^^^^^^ interrupting socket fully");
    }
}

void SocketTwoWayStream::close() {
    if (usable.exchange(false)) {
        // Closing with input unread, such as a greeting, resets the connection and loses what is still to be sent.
        ACE_OS::recv(socket.getHandle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    }
    socket.close();
}

} // namespace vorn::os::impl
