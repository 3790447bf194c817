/*
 * Checks the handshake byte by byte, with a real Sender or Receiver on one side and a plain
 * socket, `peer`, on the other. The peer's bytes are sent before open() is called and wait in the
 * socket, so the tests need no second thread. Where they are too few, finishSending() must follow,
 * or open() would go on waiting for more. The Carriers tests skip the connection and ask directly
 * which carrier a header or name selects.
 */
#include "Peers.h"
#include "support/Capture.h"

namespace vorn::test {
namespace {

using namespace os::impl;
using namespace std::string_literals;

TEST(Handshake, SenderWritesItsCarriersBytes) {
    // A number stands low byte first between "VO" and "RN": E4 1E is 7908 and 64 1E is 7780. The
    // length before the name counts its closing zero, so "/a" gives 3 and "/a (send x) (y)" gives
    // 16. Modifiers after the carrier's name travel in parentheses behind the sender's name.
    const struct {
        const char* carrier;
        std::string answer;
        std::string expected;
    } cases[] = {
        {"tcp", framed(1), hex("56 4F E4 1E 00 00 52 4E, 03 00 00 00 2F 61 00")},
        {"fast_tcp", framed(1), hex("56 4F 64 1E 00 00 52 4E, 03 00 00 00 2F 61 00")},
        {"tcp+send.x+y", framed(1), framed(7908) + ints({16}) + "/a (send x) (y)\0"s},
        {"text", "", "CONNECT /a\r\n"},
        {"text_ack+log.in", "Welcome /a\r\n", "CONNACK /a (log in)\r\n"},
        {"name_ser", "", "NAME_SER"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.carrier);
        Sender sender;
        sender.peer.send(each.answer);
        EXPECT_TRUE(sender.protocol->open({"/a", "/b", each.carrier}));
        EXPECT_EQ(sender.protocol->getRoute().toString(), "/a->"s + each.carrier + "->/b");
        sender.protocol->close();
        EXPECT_EQ(sender.peer.receiveAll(), each.expected);
    }
}

TEST(Handshake, SenderFailsWithoutAProperAnswer) {
    // In turn: no answer, half a header, eight bytes that are no framed number, a line without its
    // end, and a carrier that does not exist.
    const std::pair<const char*, const char*> cases[] = {
        {"tcp", ""}, {"tcp", "VO12"}, {"tcp", "HTTP/1.1"}, {"text_ack", "Welc"}, {"pigeon", ""}};
    for (const auto& [carrier, answer] : cases) {
        Sender sender;
        sender.peer.send(answer);
        sender.peer.finishSending();
        EXPECT_FALSE(sender.protocol->open({"/a", "/b", carrier})) << carrier << ": " << answer;
    }
}

TEST(Handshake, ReceiverLearnsTheRouteAndAnswers) {
    // 12 27 is 0x2712, port 10002 with its low byte first.
    const std::string portAnswer = hex("56 4F 12 27 00 00 52 4E");
    // The peer neither sends more nor closes, so open() must bound the announced length itself: -5
    // still takes the single byte "x", and 2000000000 takes the 1000 bytes that are there.
    const struct {
        std::string greeting;
        std::string route;
        std::string answer;
    } cases[] = {
        {framed(7908) + senderName("/a"), "/a->tcp->/b", portAnswer},
        {framed(7780) + senderName("/a (send x) (y z) w"), "/a->fast_tcp+send.x+y.z+w->/b", portAnswer},
        {framed(7908) + ints({-5}) + "x", "x->tcp->/b", portAnswer},
        {framed(7908) + ints({2000000000}) + std::string(1000, 'n'), std::string(1000, 'n') + "->tcp->/b", portAnswer},
        {"CONNECT foo\n", "foo->text->/b", "Welcome foo\r\n"},
        {"CONNACK /a (log in)\r\n", "/a->text_ack+log.in->/b", "Welcome /a\r\n"},
        {"NAME_SERVER list\n", "anon->name_ser->/b", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.route);
        const Receiver receiver;
        receiver.peer.send(each.greeting);
        EXPECT_TRUE(receiver.protocol->open("/b"));
        EXPECT_EQ(receiver.protocol->getRoute().toString(), each.route);
        EXPECT_EQ(receiver.finish(), each.answer);
    }
}

TEST(Handshake, ReceiverFailsOnOneThatIsCutShort) {
    // These are 15 bytes: 8 of header, 4 of length and 3 of name. The cuts at 7, 10 and 14 fall
    // into each part in turn, the last one losing just the closing zero.
    const std::string whole = framed(7908) + senderName("/a");
    for (const std::string& greeting : {""s, whole.substr(0, 7), whole.substr(0, 10), whole.substr(0, 14), "CONNECT f"s,
                                        "NAME_SER"s, "NAME_SERVER li"s}) {
        const Receiver receiver;
        receiver.peer.send(greeting);
        receiver.peer.finishSending();
        EXPECT_FALSE(receiver.protocol->open("/b")) << greeting;
        EXPECT_EQ(receiver.finish(), "");
    }
}

TEST(Handshake, UnknownHeaderGetsTheBanner) {
    const Receiver receiver;
    // The second space matters: "GET /abc" would select http, but the eight bytes "GET  /ab"
    // select nothing.
    receiver.peer.send("GET  /ab HTTP/1.1\r\n");
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(receiver.protocol->open("/b")); }),
              "vorn: Carriers: Could not find carrier [bytes]\n");
    const std::string banner = receiver.finish();
    EXPECT_EQ(banner.size(), 436U);
    EXPECT_EQ(banner, "* Error. Protocol not found.\r\n"
                      "* Hello. You appear to be trying to communicate with a VORN Port.\r\n"
                      "* The first 8 bytes sent to a VORN Port are criticial for identifying the\r\n"
                      "* protocol you wish to speak.\r\n"
                      "* The first 8 bytes you sent were not associated with any particular protocol.\r\n"
                      "* If you are a human, try typing \"CONNECT foo\" followed by a <RETURN>.\r\n"
                      "* The 8 bytes \"CONNECT \" correspond to a simple text-mode protocol.\r\n"
                      "* Goodbye.\r\n");
}

TEST(Carriers, NumberedHeaderChoosesByItsLowBits) {
    // The number counts from 7777. Its low four bits choose the carrier and 128 asks for
    // acknowledgements: 19 is 16 + 3, so it gives fast_tcp like 3 does, and 128 + 19 gives tcp.
    // Numbers below 7777 select nothing, down to the smallest int, from which 7777 cannot be
    // subtracted without overflow.
    const std::pair<std::string, std::string> cases[] = {
        {framed(7777 + 19), "fast_tcp"},
        {framed(7777 + 128 + 19), "tcp"},
        {framed(7777 - 13), "none"},
        {framed(7777 + 16), "udp"},
        {framed(7778), "mcast"},
        {framed(7791), "shmem"},
        {"GET /abc", "http"},
        {"POST /ab", "http"},
        {"GET  /ab", "none"},
        {framed(-2147483647 - 1), "none"},
        {"VO" + ints({7908}) + "Rn", "none"},
    };
    for (const auto& [header, name] : cases) {
        const auto carrier = Carriers::chooseCarrierByHeader(header);
        EXPECT_EQ(carrier != nullptr ? carrier->toString() : "none", name);
    }
}

TEST(Carriers, HaveTheirCapabilities) {
    // Connectionless, text, escape, acknowledged, reply, local.
    const std::pair<const char*, const char*> cases[] = {
        {"tcp", "FFTTTF"}, {"fast_tcp", "FFTFTF"}, {"text", "FTTFFF"},  {"text_ack", "FTTTTF"}, {"name_ser", "FTFFFF"},
        {"udp", "TFTFFF"}, {"mcast", "TFTFFF"},    {"shmem", "FFTTTF"}, {"http", "FTTFFF"}};
    for (const auto& [name, expected] : cases) {
        const auto carrier = Carriers::chooseCarrier(name);
        std::string flags;
        // The order of the calls must match the columns of the table: "FFTTTF" for tcp reads as
        // escape, acknowledged and reply.
        for (const bool flag : {carrier->isConnectionless(), carrier->isTextMode(), carrier->canEscape(),
                                carrier->requireAck(), carrier->supportReply(), carrier->isLocal()}) {
            flags += flag ? 'T' : 'F';
        }
        EXPECT_EQ(flags, expected) << name;
    }
}

} // namespace
} // namespace vorn::test
