/*
 * Lets a plain socket play the sending peer, and checks what the receiving protocol reads and
 * answers, byte for byte. Receiver sets up the connection; a test queues raw messages on the peer,
 * takes them with beginRead and endRead, and compares the answers that are left once the
 * connection is closed. One test feeds a stream in memory instead of a socket.
 */
#include "Peers.h"

#include <vorn/os/impl/FakeTwoWayStream.h>
#include <vorn/os/impl/Protocol.h>

#include <future>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;

const std::string kAck = hex("56 4F 00 00 00 00 52 4E");

TEST(Receiving, ReplyComesBeforeTheAcknowledgement) {
    const std::string binary = senderName("/a") + indexed(imageOf("1")) + indexed(imageOf("2"));
    const std::string port = framed(Receiver::kPort);
    // The opening bytes choose the carrier: 7908 and CONNACK bring acknowledgements, 7780 and
    // CONNECT bring none. The last pair shows that eight characters suffice to recognise the name
    // server's form, and that the first twelve of a line are dropped whatever they are.
    const std::pair<std::string, std::string> cases[] = {
        {framed(7908) + binary, port + imageOf("ok") + kAck + kAck},
        {framed(7780) + binary, port + imageOf("ok")},
        {"CONNECT /a\n1\n2\n", "Welcome /a\r\nok\r\n"},
        {"CONNACK /a\r\n1\r\n2\r\n", "Welcome /a\r\nok\r\n<ACK>\r\n<ACK>\r\n"},
        {"NAME_SERVER 1\nNAME_SERVER 2\n", "ok\r\n"},
        {"NAME_SERxxxx1\nyyyyyyyyyyyy2\n", "ok\r\n"},
    };
    for (const auto& [sent, expected] : cases) {
        SCOPED_TRACE(sent);
        const Receiver receiver;
        receiver.peer.send(sent);
        // With the peer's half closed, the third read below meets the end of the stream instead of
        // waiting.
        receiver.peer.finishSending();
        ASSERT_TRUE(receiver.protocol->open("/b"));
        EXPECT_EQ(receiver.read("ok"), "1");
        EXPECT_EQ(receiver.read(), "2");
        EXPECT_EQ(receiver.read(), "unreadable");
        EXPECT_FALSE(receiver.protocol->checkStreams());
        EXPECT_EQ(receiver.finish(), expected);
    }
}

TEST(Receiving, ReaderKnowsItsMessageAndMaySuppressTheReply) {
    Receiver receiver;
    receiver.open();
    // Four bytes of content split into 1 and 3 make the integer cross a block boundary. With the
    // 100 bytes announced for the second part, the size is 1 + 3 + 100 = 104.
    receiver.peer.send(indexOf({1, 3}, {100}) + ints({42}) + indexed(imageOf("next")));
    ConnectionReader& reader = receiver.protocol->beginRead();
    EXPECT_EQ(reader.getSize(), 104U);
    EXPECT_EQ(reader.getRemoteContact().getName(), "/a");
    EXPECT_EQ(reader.getRemoteContact().getPort(), receiver.peer.getLocalPort());
    EXPECT_EQ(reader.expectInt(), 42);
    reader.getWriter()->appendInt(1);
    // Drops the integer already written to the reply, so the peer gets two bare acknowledgements.
    receiver.protocol->suppressReply();
    EXPECT_EQ(reader.getWriter(), nullptr);
    receiver.protocol->endRead();
    EXPECT_EQ(receiver.read(), "next");
    EXPECT_EQ(receiver.finish(), kAck + kAck);
}

TEST(Receiving, EachReadStaysInsideItsMessage) {
    Receiver receiver;
    receiver.open();
    InputProtocol& protocol = *receiver.protocol;
    const std::string decoy = indexed(imageOf("decoy"));
    // Sends from a second thread, because so many bytes may not fit the socket's buffers until the
    // reading below makes room.
    auto sent = std::async(std::launch::async, [&] {
        return receiver.peer.send(indexed(ints({1}) + decoy + std::string(100000, 'x')) + indexed("abcdef") +
                                  indexed("no end") + indexOf({}) + indexed(decoy) + indexed(imageOf("last")));
    });

    EXPECT_EQ(protocol.beginRead().expectInt(), 1);
    // Passes over the rest of the message, including the decoy, which would otherwise be taken for
    // the next message.
    protocol.endRead();

    ConnectionReader& reader = protocol.beginRead();
    // A double needs eight bytes and the message holds six. The read fails without touching the
    // message behind it, so the connection stays active.
    reader.expectDouble();
    EXPECT_TRUE(reader.isError());
    EXPECT_TRUE(reader.isActive());
    protocol.endRead();

    EXPECT_EQ(protocol.beginRead().expectText(), "");
    protocol.endRead();
    EXPECT_EQ(receiver.read(), "unreadable");

    protocol.beginRead(); // Never ended.
    // Beginning anew first finishes the message left open, so its decoy is skipped and it is
    // acknowledged like the other five.
    EXPECT_EQ(receiver.read(), "last");
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(receiver.finish(), kAck + kAck + kAck + kAck + kAck + kAck);
}

TEST(Receiving, BrokenIndexIsPassedOver) {
    Receiver receiver;
    receiver.open();
    // Two frames of eight bytes that are no index: one has the wrong letters, the other 11 in
    // place of 10. Neither is acknowledged.
    receiver.peer.send("vo" + ints({10}) + "RN" + framed(11) + indexed(imageOf("good")));
    EXPECT_EQ(receiver.read(), "good");
    EXPECT_EQ(receiver.finish(), kAck);
}

TEST(Receiving, ImpossibleLengthsEndTheConnection) {
    constexpr int kMost = 2147483647;
    // Sums must not hide a bad length: 8 - 4 is positive, and 2147483647 + 2147483647 + 2 is 2^32,
    // which wraps to 0 in 32 bits.
    for (const std::string& index : {indexOf({-1}), indexOf({8, -4}), indexOf({4}, {-4}), indexOf({kMost, 1}),
                                     indexOf({kMost, kMost, 2}), indexOf({kMost}, {1})}) {
        Receiver receiver;
        receiver.open();
        receiver.peer.send(index + indexed(imageOf("unreachable")));
        EXPECT_FALSE(receiver.protocol->beginRead().isActive());
        receiver.protocol->endRead();
        EXPECT_FALSE(receiver.protocol->checkStreams());
        EXPECT_EQ(receiver.finish(), "");
    }
}

TEST(Receiving, StreamInMemoryThatRunsDryDoesNotKeepItWaiting) {
    auto stream = std::make_unique<FakeTwoWayStream>();
    // The twelve bytes hold one whole frame that is no index and only half of a second, so the
    // search for an index has to end with the data.
    stream->getStringInputStream().add(framed(7908) + senderName("/a") + "not an index");
    Protocol protocol(std::move(stream));
    ASSERT_TRUE(protocol.open("/b"));
    EXPECT_FALSE(Bottle().read(protocol.beginRead()));
}

TEST(Receiving, ConnectionCanBeTurnedRound) {
    Receiver receiver;
    receiver.open();
    receiver.peer.send(indexed(imageOf("turn")) + imageOf("yes") + kAck);
    EXPECT_EQ(receiver.read(), "turn");
    // The output takes over the ownership given up here. The receiver's protocol pointer is null
    // from now on, so finish() can't be used and the peer is read directly.
    const std::unique_ptr<OutputProtocol> output(&receiver.protocol.release()->getOutput());
    BufferedConnectionWriter message;
    message.appendInt(5);
    Bottle reply;
    message.setReplyHandler(reply);
    EXPECT_TRUE(output->write(message));
    EXPECT_EQ(reply.toString(), "yes");
    output->close();
    EXPECT_EQ(receiver.peer.receiveAll(), kAck + indexed(ints({5})));
}

} // namespace
} // namespace vorn::test
