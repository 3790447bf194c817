#pragma once

#include "Suite.h"

#include <vorn/os/Port.h>

#include <atomic>
#include <deque>
#include <string>

/// Traffic between ports on the loopback interface, and the bare sockets that it is held against.
namespace vorn::bench {

constexpr std::size_t kSmallLength = 64;
/// One colour image of 640 by 480 pixels.
constexpr std::size_t kLargeLength = 921'600;
constexpr std::size_t kAnswerLength = 8;

/// A port that sends blocks of one length to others, which read them in the background.
class PortTraffic {
public:
    PortTraffic(const std::string& carrier, std::size_t length, int outputs = 1);

    void send() { sender.write(message); }
    /// Sends a block and reads a short reply.
    void request() { sender.write(message, reply); }
    /// The blocks that the first receiver has read.
    std::size_t received() const { return receivers.front().count; }

private:
    struct Block : os::Portable {
        explicit Block(std::size_t length) : bytes(length, 'x') {}
        bool read(os::ConnectionReader& reader) override;
        bool write(os::ConnectionWriter& writer) override;

        std::string bytes;
    };

    struct Receiver : os::PortReader {
        explicit Receiver(std::size_t length) : message(length) {}
        bool read(os::ConnectionReader& reader) override;

        Block message;
        Block answer{kAnswerLength};
        std::atomic<std::size_t> count = 0;
        os::Port port;
    };

    Block message;
    Block reply{kAnswerLength};
    std::deque<Receiver> receivers;
    os::Port sender;
};

/// One iteration is one block, over a carrier that loses none. The time runs until the last has been read.
void portMessages(benchmark::State& state, const std::string& carrier, std::size_t length);

/// One iteration is one block and its short answer, over a TCP socket pair.
void bareExchanges(benchmark::State& state, std::size_t length);
/// One iteration is one block sent over a TCP socket pair, whose other end reads as much at a time as it can.
void bareStream(benchmark::State& state, std::size_t length);

} // namespace vorn::bench
