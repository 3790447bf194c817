/*
 * Tests the datagram stream first in memory, where written packets are queued and a virtual clock
 * measures pauses, then over real unicast and multicast sockets, and last through the two sides of
 * the "udp" protocol. A packet is two integers, the checksum of the payload and a counter that
 * starts at 0 for each message, followed by the payload. packet() builds that form, both to
 * compare with what was written and to forge lost, damaged or misplaced datagrams. Where a read
 * may block, it runs on a second thread, so that a deadline or an interrupt can end the wait.
 */
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"
#include "support/VirtualClock.h"
#include "support/Waiting.h"

#include <vorn/os/impl/DgramTwoWayStream.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/Text.h>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace vorn::test {
namespace {

using namespace os::impl;
using namespace std::chrono_literals;
using testing::ElementsAre;

// The checksum covers the payload alone, so a packet with a wrong counter still passes it. The two
// integers take 8 bytes, which is why a 16-byte packet below carries 8 bytes of text.
std::string packet(int counter, const std::string& payload) {
    return ints({static_cast<int>(NetType::crc32(payload.data(), payload.size())), counter}) + payload;
}

/// Reads the packets that it has written, or that a test has put in their place.
struct LoopStream final : DgramTwoWayStream {
    using DgramTwoWayStream::DgramTwoWayStream;

    void onMonitorOutput() override { packets.push_back(monitorPacket); }
    void onMonitorInput() override {
        // There must be a packet left to take: front() of an empty deque is undefined, so a test
        // may not read further than it has queued.
        monitorPacket = packets.front();
        packets.pop_front();
    }

    std::deque<std::string> packets;
};

// With 16-byte packets the 18 characters are cut into 8 + 8 + 2. "exactly8" fills its packet to
// the end, and neither flush() nor endPacket() may add an empty one after it. The counter is back
// at 0 after each beginPacket().
TEST(Datagram, CutsMessagesIntoNumberedPacketsAndPausesAfterLongOnes) {
    VirtualClock clock;
    LoopStream stream(clock);
    stream.allocate(16, 16);
    for (const char* message : {"0123456789abcdefgh", "exactly8", "four"}) {
        stream.beginPacket();
        stream.write(message);
        stream.flush();
        stream.endPacket();
    }
    EXPECT_THAT(stream.packets, ElementsAre(packet(0, "01234567"), packet(1, "89abcdef"), packet(2, "gh"),
                                            packet(0, "exactly8"), packet(0, "four")));
    EXPECT_EQ(clock.elapsed(), 3ms);

    // This read takes the first of the five packets off the queue. The write after it must add
    // none, which leaves four.
    EXPECT_EQ(stream.read(), '0');
    stream.write("a reader sends nothing");
    EXPECT_EQ(stream.packets.size(), 4U);
}

// A row holds the two variables, the size of the first packet written and a pattern for the log.
// The UDP variable wins over the general one, and a refused UDP value falls back to it: 1000 with
// 8 gives 1000. The smallest size taken is 9, the header and one byte of payload; the largest is
// 65507, the most that UDP over IPv4 can carry. With "large" the log names 120000, yet the packet
// has 60000 bytes.
TEST(Datagram, TakesOnlyAWorkingPacketSizeFromTheEnvironment) {
    const struct {
        const char* general;
        const char* udp;
        std::size_t size;
        const char* logged;
    } cases[] = {
        {"", "", 60000, "^$"},
        {"1000", "", 1000, "Datagram packet size set to 1000"},
        {"1000", "9", 9, "Datagram packet size set to 9"},
        {"", "65507", 65507, "Datagram packet size set to 65507"},
        {"1000", "large", 60000, "Datagram packet size set to 120000"},
        {"1000", "8", 1000, "Ignoring VORN_UDP_SIZE=8"},
        {"-1", "", 60000, "Ignoring VORN_DGRAM_SIZE=-1"},
        {"65508", "", 60000, "Ignoring VORN_DGRAM_SIZE=65508"},
    };
    // No row expects 77, so a plain allocate() that listened to the multicast variable would be
    // noticed.
    setenv("VORN_MCAST_SIZE", "77", 1);
    for (const auto& [general, udp, size, logged] : cases) {
        setenv("VORN_DGRAM_SIZE", general, 1);
        setenv("VORN_UDP_SIZE", udp, 1);
        VirtualClock clock;
        LoopStream stream(clock);
        EXPECT_THAT(stderrOf([&] { stream.allocate(); }), testing::ContainsRegex(logged));
        // More than the largest size in the table, so the first packet is full and leaves without
        // a flush. Its length is then the packet size, header included.
        stream.write(std::string(70000, 'x'));
        EXPECT_EQ(stream.packets.front().size(), size);
    }
}

TEST(Datagram, ReportsDroppedPacketsAtMostOnceASecond) {
    VirtualClock clock;
    LoopStream stream(clock);
    stream.allocate();
    // Five bytes cannot hold the 8-byte header, and such a packet is counted as a checksum error.
    stream.packets.assign(4, "short");
    const std::string logged = stderrOf([&] {
        // The reads happen at 0, 500, 1000 and 1001 ms. The first drop is reported at once, the
        // next two are just counted, and the last reports all 3. At exactly 1000 ms it is still
        // too early.
        for (const auto pause : {0ms, 500ms, 500ms, 1ms}) {
            clock.sleepFor(pause);
            EXPECT_EQ(stream.read(), -1);
        }
    });
    EXPECT_EQ(logged, "vorn: *** 1 datagram packet(s) dropped - checksum error ***\n"
                      "vorn: *** 3 datagram packet(s) dropped - checksum error ***\n");
    // A dropped packet ends its read with -1 but not the stream, unlike an interrupt.
    EXPECT_TRUE(stream.isOk());
}

TEST(Datagram, InterruptEndsABlockedRead) {
    for (const bool multicast : {false, true}) {
        DgramTwoWayStream stream;
        ASSERT_TRUE(multicast ? stream.join({"224.5.5.5", 12000}, false) : stream.open(Address()));
        // Nothing is ever sent here, so the timeout below shows that the read is really waiting
        // when the interrupt comes. Were it not released, get() would hang.
        auto reading = std::async(std::launch::async, [&] { return stream.read(); });
        EXPECT_EQ(reading.wait_for(10ms), std::future_status::timeout);
        stream.interrupt();
        EXPECT_EQ(reading.get(), -1);
        EXPECT_FALSE(stream.isOk());
    }
}

/// A port may interrupt a connection while its own thread closes it, and a receiver's interrupt leaves its group.
TEST(Datagram, AnInterruptMayMeetTheCloseOfAReceiver) {
    for (int round = 0; round < 20; ++round) {
        DgramTwoWayStream receiver;
        ASSERT_TRUE(receiver.join({"224.5.5.7", 12002}, false));
        std::atomic<bool> ready = false;
        std::thread interrupting([&] {
            ready = true;
            receiver.interrupt();
        });
        // Spins until the other thread is about to interrupt, so that the two calls overlap as
        // closely as possible. Twenty rounds give different interleavings a chance.
        while (!ready) {
        }
        receiver.close();
        // The thread refers to the receiver and the flag, so it has to end before they go out of
        // scope.
        interrupting.join();
        EXPECT_FALSE(receiver.isOk());
    }
}

/// The room that the datagrams waiting in the socket of this network on the port take, as the system lists them.
std::uint64_t queuedAt(int port) {
    std::ifstream sockets("/proc/net/udp");
    std::string line;
    // The first line holds the column titles.
    std::getline(sockets, line);
    // The table gives ports as four upper-case hexadecimal digits after the address: 12001 is
    // looked for as ":2EE1".
    const std::string bound = concat(':', formatted("%04X", port));
    while (std::getline(sockets, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        std::string queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.ends_with(bound)) {
            // The field reads "sending:receiving" in hexadecimal, and the part after the colon is
            // what waits to be read.
            return std::stoull(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    // No socket on the port looks the same as an empty one, which suits callers that poll for more
    // than 0.
    return 0;
}

/// What a sender wrote before it asked to be dropped has come when the input is interrupted. A group may then be given
/// out again, and what is sent to it is another's.
TEST(Datagram, AnInterruptedReaderTakesWhatHadComeAndLeavesItsGroup) {
    for (const bool multicast : {false, true}) {
        SCOPED_TRACE(multicast ? "multicast" : "unicast");
        const Address group("224.5.5.6", 12001);
        DgramTwoWayStream receiver;
        DgramTwoWayStream sender;
        ASSERT_TRUE(multicast ? receiver.join(group, false) : receiver.open(Address()));
        ASSERT_TRUE(multicast ? sender.join(group, true)
                              : sender.open({"127.0.0.1", receiver.getLocalAddress().getPort()}));
        const auto send = [&sender](std::string_view text) {
            sender.beginPacket();
            sender.write(text);
            sender.flush();
            sender.endPacket();
        };
        const int port = multicast ? group.getPort() : receiver.getLocalAddress().getPort();
        send("early");
        // The datagram must be in the socket before the interrupt, or the test would not show that
        // waiting data survives it.
        ASSERT_TRUE(eventually([port] { return queuedAt(port) > 0; }));
        receiver.interrupt();
        // A new member joins the same group and port, so "later" does travel there. Its own read
        // proves that; otherwise the receiver's silence below would prove nothing.
        if (multicast) {
            DgramTwoWayStream member;
            ASSERT_TRUE(member.join(group, false));
            send("later");
            auto heard = std::async(std::launch::async, [&member] { return member.read(); });
            if (heard.wait_for(kDeadline) != std::future_status::ready) {
                // Releases the member's read when nothing came, since get() would otherwise wait
                // for good.
                member.interrupt();
            }
            EXPECT_EQ(heard.get(), 'l') << "the group's other member heard it";
        }
        std::array<char, 5> block{};
        // The block is just as long as "early". The next read must report the end, not the "later"
        // that went to the group after the interrupt.
        EXPECT_EQ(receiver.read(block), 5);
        EXPECT_EQ(std::string_view(block.data(), block.size()), "early");
        EXPECT_EQ(receiver.read(block), -1);
        EXPECT_FALSE(receiver.isOk());
    }
}

/// A sender that goes on writing after the interrupt gives the reader no more than its socket could have held.
TEST(Datagram, AnInterruptedReaderEndsBesideASenderThatKeepsWriting) {
    DgramTwoWayStream receiver;
    ASSERT_TRUE(receiver.open(Address()));
    const PlainSocket udp(socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in target{AF_INET, htons(receiver.getLocalAddress().getPort()), {inet_addr("127.0.0.1")}, {}};
    // A valid packet of 1008 bytes. It is sent by a plain socket and so without the pauses that
    // the stream makes.
    const std::string datagram = packet(0, std::string(1000, 'F'));
    std::atomic<bool> done = false;
    auto flood = std::async(std::launch::async, [&] {
        while (!done) {
            sendto(udp.getHandle(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                   sizeof target);
        }
    });
    ASSERT_TRUE(eventually([&] { return queuedAt(receiver.getLocalAddress().getPort()) > 0; }));
    receiver.interrupt();
    auto reading = std::async(std::launch::async, [&receiver] {
        std::array<char, 2000> block{};
        std::size_t taken = 0;
        // The bound lets the thread end some day even if the reader never does.
        while (receiver.read(block) >= 0 && taken < 100'000'000) {
            ++taken;
        }
        return taken;
    });
    // The outcome is kept and asserted after the flood has been stopped, because leaving the test
    // earlier would wait for a loop that nobody ends.
    const bool ended = reading.wait_for(kDeadline) == std::future_status::ready;
    done = true;
    flood.get();
    ASSERT_TRUE(ended);
    EXPECT_LT(reading.get(), 2000U);
}

TEST(Datagram, ReceiversNeverShareAPort) {
    // All streams stay open together. Were they closed in turn, the system could rightly hand out
    // a port again. The set drops duplicates, so equal sizes mean 800 different ports.
    std::deque<DgramTwoWayStream> streams(800);
    std::set<int> ports;
    for (DgramTwoWayStream& stream : streams) {
        ASSERT_TRUE(stream.open(Address()));
        ports.insert(stream.getLocalAddress().getPort());
    }
    EXPECT_EQ(ports.size(), streams.size());
}

/// Our receiving side of "udp", fed with hand-made datagrams.
struct UdpReceiver : Receiver {
    // Plays the sender's half of the handshake over TCP: the header with 7777 that our own sender
    // writes for "udp", then a name. The answer carries the UDP port in the four bytes after the
    // first two. Framing that number again and comparing checks the remaining bytes too.
    UdpReceiver() {
        peer.send(framed(7777) + senderName("/a"));
        EXPECT_TRUE(protocol->open("/b"));
        const std::string answer = peer.receiveAll();
        port = NetType::fromNetInt32(answer.substr(2, 4));
        EXPECT_EQ(answer, framed(port));
    }

    void send(const std::vector<std::string>& datagrams, const char* from = "127.0.0.1") const {
        const PlainSocket udp(socket(AF_INET, SOCK_DGRAM, 0));
        const sockaddr_in source{AF_INET, 0, {inet_addr(from)}, {}};
        const sockaddr_in target{AF_INET, htons(port), {inet_addr("127.0.0.1")}, {}};
        ASSERT_EQ(bind(udp.getHandle(), reinterpret_cast<const sockaddr*>(&source), sizeof source), 0);
        for (const std::string& datagram : datagrams) {
            sendto(udp.getHandle(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                   sizeof target);
        }
    }

    /// Only the start of the next message, which a port's reader may well be content with.
    std::string readStart() const {
        // The marks show up in the result if nothing was read. A failed read is tried again on the
        // next message for as long as the connection lasts.
        std::string start(2, '?');
        while (!protocol->beginRead().expectBlock(start.data(), 2) && protocol->checkStreams()) {
        }
        return start;
    }

    int port = 0;
};

TEST(Udp, DeliversNoPartOfABrokenMessageAndLosesNoWholeOne) {
    // Together a0, a1 and a2 are one message of 6 bytes, 2 in each packet.
    const std::string a0 = packet(0, indexOf({6}) + "A0");
    const std::string a1 = packet(1, "A1");
    const std::string a2 = packet(2, "A2");
    std::string damaged = a1;
    // One flipped bit in the payload, under the old checksum.
    damaged.back() ^= 1;
    // Each row breaks a message in one way. In "end of a longer message" checksum and counter are
    // right, but 5 bytes come where 2 are missing.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"first lost", {a1, a2}},
        {"middle lost", {a0, a2}},
        {"last lost", {a0, a1}},
        {"swapped", {a0, a2, a1}},
        {"doubled", {a0, a1, a1, a2}},
        {"damaged", {a0, damaged, a2}},
        {"shorter than a header", {a0, a1.substr(0, 7), a2, ""}},
        {"end of a longer message", {a0, a1, packet(2, "other")}},
        {"no payload", {packet(0, "")}},
        {"no index", {packet(0, "some stray text")}},
        {"impossible length", {packet(0, indexOf({-1}) + "A0")}},
    };
    const UdpReceiver receiver;
    for (const auto& [name, datagrams] : cases) {
        receiver.send(datagrams);
        // readStart() takes just "B0", so the next round also has to get past "wake" and "B1". One
        // receiver serves all rows, which shows that no broken message ends the connection.
        receiver.send({packet(0, indexOf({4}) + "B0"), packet(-1, "wake"), packet(1, "B1")});
        EXPECT_EQ(receiver.readStart(), "B0") << name;
    }

    // This message is whole and valid, so its source address is the reason to pass it over.
    receiver.send({packet(0, indexed("S0"))}, "127.0.0.2");
    receiver.send({packet(0, indexed("B0"))});
    EXPECT_EQ(receiver.readStart(), "B0") << "from a stranger";
}

TEST(Udp, DoesNotJoinTwoMessagesAcrossAnOverflow) {
    const UdpReceiver receiver;
    // However many of these the system has room for, the last that it keeps lacks its second packet.
    const std::string first = packet(0, indexOf({30002}) + std::string(30000, 'A'));
    // Two whole messages go first, while the socket still has room, and must outlive the overflow.
    receiver.send({packet(0, indexed(std::string(60000, 'M'))), packet(0, indexed(std::string(60000, 'N')))});
    receiver.send(std::vector(200, first));
    EXPECT_EQ(receiver.readStart(), "MM");
    EXPECT_EQ(receiver.readStart(), "NN");

    // "Z1" has the counter and the 2 bytes that the last kept message lacks, 30000 + 2 = 30002,
    // yet it must not complete it.
    receiver.send({packet(1, "Z1"), packet(0, indexed("B0"))});
    EXPECT_EQ(receiver.readStart(), "B0");
}

TEST(Udp, SendsFromTheNumberOfItsTcpPort) {
    Sender sender;
    const PlainSocket udp(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in end{AF_INET, htons(12000), {}, {}};
    socklen_t length = sizeof end;
    ASSERT_EQ(bind(udp.getHandle(), reinterpret_cast<sockaddr*>(&end), length), 0);
    // Overwrites the address with that of the sender's end of the TCP connection. Its port stays
    // in network byte order, as does the one from recvfrom(), so the two compare without
    // conversion.
    getpeername(sender.peer.getHandle(), reinterpret_cast<sockaddr*>(&end), &length);
    const int tcpPort = end.sin_port;

    // The receiver's answer is sent ahead, so that open() finds it waiting and one thread is
    // enough.
    sender.peer.send(framed(12000));
    ASSERT_TRUE(sender.protocol->open({"/a", "/b", "udp"}));
    EXPECT_EQ(sender.peer.receiveAll(), framed(7777) + senderName("/a"));
    ASSERT_TRUE(sender.write("1 2"));
    std::string datagram(100, '\0');
    datagram.resize(recvfrom(udp.getHandle(), datagram.data(), 100, 0, reinterpret_cast<sockaddr*>(&end), &length));
    EXPECT_EQ(datagram, packet(0, indexed(imageOf("1 2"))));
    EXPECT_EQ(end.sin_port, tcpPort);

    // Neither answer names a port: the first is no frame, and 70000 is above 65535.
    for (const std::string& answer : {std::string("nonsense"), framed(70000)}) {
        const Sender refused;
        refused.peer.send(answer);
        EXPECT_FALSE(refused.protocol->open({"/a", "/b", "udp"}));
    }
}

} // namespace
} // namespace vorn::test
