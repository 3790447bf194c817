/*
 * Generates the traffic that the benchmarks share: messages from one port to one or more receiving
 * ports in the same process, and the same pattern over bare TCP sockets as a baseline. A receiving
 * port hands each message to its Receiver, which reads it, counts it and answers if the sender
 * expects a reply; the sending side watches that count to learn what has arrived. A set-up step
 * that fails ends the process, so the timed loops start only with everything connected.
 */
#include "PortTraffic.h"

#include <vorn/os/Network.h>
#include <vorn/os/impl/Logger.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vorn::bench {
namespace {

void require(bool done, const char* what) {
    if (!done) {
        std::fprintf(stderr, "Could not %s.\n", what);
        // Leaves at once without running destructors or exit handlers, which could otherwise meet
        // threads and ports that are half set up.
        std::_Exit(1);
    }
}

/// A connected TCP socket, whose other end is served by a thread until this one closes.
class BareConnection {
public:
    // `serveOnce` handles one round on the far socket and returns false to end the thread.
    // Whatever it captures by reference must outlive this object.
    explicit BareConnection(const std::function<bool(int)>& serveOnce) {
        sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        auto* const name = reinterpret_cast<sockaddr*>(&address);
        socklen_t length = sizeof address;
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        // One thread can do all of this because the kernel completes the connection from the
        // listen queue, so connect returns before accept is called. Port 0 is replaced by the real
        // one through getsockname, which must precede connect.
        require(bind(listener, name, length) == 0 && listen(listener, 1) == 0 &&
                    getsockname(listener, name, &length) == 0 && connect(near, name, length) == 0,
                "connect two sockets");
        const int far = accept(listener, nullptr, nullptr);
        close(listener);
        for (const int end : {near, far}) {
            // Turns off Nagle's algorithm, which could hold back a small block until earlier data
            // is acknowledged.
            const int on = 1;
            setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        server = std::jthread([far, serveOnce] {
            while (serveOnce(far)) {
            }
            close(far);
        });
    }
    // Closing this end makes the far recv return 0, so the thread leaves its loop. The body runs
    // before the members are destroyed, so the join in the jthread's destructor finds a thread
    // that is ending.
    ~BareConnection() { close(near); }

    const int near = socket(AF_INET, SOCK_STREAM, 0);

private:
    std::jthread server;
};

bool sendAll(int socket, const std::string& block) { return send(socket, block.data(), block.size(), 0) > 0; }

// The size of `block` decides how much is awaited: MSG_WAITALL joins the pieces in which a large
// block arrives. A closed connection gives 0, hence false.
bool receiveAll(int socket, std::string& block) { return recv(socket, block.data(), block.size(), MSG_WAITALL) > 0; }

} // namespace

PortTraffic::PortTraffic(const std::string& carrier, std::size_t length, int outputs) : message(length) {
    os::Network::setLocalMode(true);
    os::impl::Logger::get().setVerbosity(-1);
    require(sender.open("..."), "open a port");
    for (int index = 0; index < outputs; ++index) {
        Receiver& receiver = receivers.emplace_back(length);
        // The port is given the element itself, so receivers must stay in place as more are added.
        // The reader is set before the port opens, so no message can arrive without one.
        receiver.port.setReader(receiver);
        require(receiver.port.open("...") && sender.addOutput(receiver.port.getName(), carrier), "connect two ports");
    }
}

bool PortTraffic::Block::read(os::ConnectionReader& reader) {
    return reader.expectBlock(bytes.data(), std::ssize(bytes));
}

bool PortTraffic::Block::write(os::ConnectionWriter& writer) {
    writer.appendExternalBlock(bytes.data(), bytes.size());
    return true;
}

bool PortTraffic::Receiver::read(os::ConnectionReader& reader) {
    if (!message.read(reader)) {
        return false;
    }
    // Counted before the answer is written, so a sender that has its reply finds the message
    // already counted. A message that could not be read is not counted.
    ++count;
    os::ConnectionWriter* const writer = reader.getWriter();
    // There is no writer when the sender expects no reply, and the message is then complete as it
    // is.
    return writer == nullptr || answer.write(*writer);
}

void portMessages(benchmark::State& state, const std::string& carrier, std::size_t length) {
    PortTraffic traffic(carrier, length);
    const auto total = static_cast<std::size_t>(state.max_iterations);
    std::size_t sent = 0;
    for ([[maybe_unused]] auto iteration : state) {
        traffic.send();
        if (++sent == total) {
            // A carrier without replies lets send return before delivery. Waiting inside the last
            // iteration brings the outstanding messages into the measured time.
            while (traffic.received() < total) {
                std::this_thread::yield();
            }
        }
    }
}

void bareExchanges(benchmark::State& state, std::size_t length) {
    const std::string block(length, 'x');
    const std::string answer(kAnswerLength, 'x');
    std::string blockReceived = block;
    std::string answerReceived = answer;
    // The strings are declared before the connection, so they outlive the thread that uses them.
    // `blockReceived` belongs to that thread and `answerReceived` to this one.
    const BareConnection connection([&](int far) { return receiveAll(far, blockReceived) && sendAll(far, answer); });
    for ([[maybe_unused]] auto iteration : state) {
        sendAll(connection.near, block);
        receiveAll(connection.near, answerReceived);
    }
}

void bareStream(benchmark::State& state, std::size_t length) {
    const std::string block(length, 'x');
    std::string room(65536, '\0');
    // Takes whatever has arrived, so one call can drain up to 1,024 blocks of 64 bytes, and the
    // receiver does not have to keep pace block by block.
    const BareConnection connection([&room](int far) { return recv(far, room.data(), room.size(), 0) > 0; });
    for ([[maybe_unused]] auto iteration : state) {
        sendAll(connection.near, block);
    }
}

} // namespace vorn::bench
