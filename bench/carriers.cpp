// Two ports over shared memory and over UDP, against bare sockets.

#include "support/PortTraffic.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace vorn::bench {
namespace {

/// One iteration is one datagram. The sender never gets further ahead than the system has room for, so that none is
/// lost and the time covers the receiver's work too.
template <typename Send, typename Received>
void datagramStream(benchmark::State& state, Send send, Received received) {
    // The lead bounds how many datagrams can wait unread in the receiving socket.
    constexpr std::size_t kLongestLead = 128;
    const auto total = static_cast<std::size_t>(state.max_iterations);
    std::size_t sent = 0;
    for ([[maybe_unused]] auto iteration : state) {
        send();
        ++sent;
        // The lead allowed is 128 until the last datagram, then 0. With a total of 1,000, the
        // 500th send waits until 372 have arrived, and the 1,000th until all have, so the timed
        // loop ends only once everything sent is counted.
        while (sent - received() > (sent < total ? kLongestLead : 0)) {
            std::this_thread::yield();
        }
    }
}

void bareDatagrams(benchmark::State& state) {
    // Port 0 lets the system choose a free port. getsockname then writes the chosen one back into
    // `address`, which sendto reads through `name`, so it has to run after bind and before the
    // first send.
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    auto* const name = reinterpret_cast<sockaddr*>(&address);
    socklen_t length = sizeof address;
    const int near = socket(AF_INET, SOCK_DGRAM, 0);
    const int far = socket(AF_INET, SOCK_DGRAM, 0);
    if (bind(far, name, length) != 0 || getsockname(far, name, &length) != 0) {
        state.SkipWithError("could not open a datagram socket");
        return;
    }
    // Atomic because the receiver thread increments it while the sending thread polls it.
    std::atomic<std::size_t> count = 0;
    std::thread receiver([&] {
        char room[kSmallLength];
        while (recv(far, room, sizeof room, 0) > 0) {
            ++count;
        }
    });
    const char block[kSmallLength] = {};
    datagramStream(
        state, [&] { sendto(near, block, sizeof block, 0, name, length); }, [&] { return count.load(); });
    // The receiver sits in a blocking recv. The shutdown makes that return 0, which ends its loop;
    // without it, join would wait forever. The descriptors are closed only after the join, so the
    // thread never reads from a closed or reused one.
    shutdown(far, SHUT_RDWR);
    receiver.join();
    close(near);
    close(far);
}

// Goes through the same lead and final wait as the bare sockets, so the two times differ only by
// what the ports add.
void portDatagrams(benchmark::State& state) {
    PortTraffic traffic("udp", kSmallLength);
    datagramStream(
        state, [&] { traffic.send(); }, [&] { return traffic.received(); });
}

} // namespace

void define(Suite& suite) {
    for (const auto& [size, length] : {std::pair{"small", kSmallLength}, std::pair{"large", kLargeLength}}) {
        const std::string name = size;
        // The closure keeps its own copy of the length, independent of the loop's variables.
        suite.time("bare " + name, [length = length](benchmark::State& state) { bareExchanges(state, length); });
        suite.time("shmem " + name,
                   [length = length](benchmark::State& state) { portMessages(state, "shmem", length); });
    }
    suite.time("bare datagrams", bareDatagrams);
    suite.time("udp", portDatagrams);

    suite.compare("64 bytes over shmem, against a bare socket", "shmem small", "bare small", 1.2);
    suite.compare("921,600 bytes over shmem, against a bare socket", "shmem large", "bare large", 1.0);
    suite.compare("a stream of 64 bytes over udp, against a bare datagram each", "udp", "bare datagrams", 1.5);
}

} // namespace vorn::bench
