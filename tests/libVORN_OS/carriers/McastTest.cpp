/*
 * Checks how senders agree on a multicast group with the help of the name server, and how a
 * receiver takes the group from their handshake. The handshake goes over TCP: a header with 7778,
 * the sender's name and 6 bytes for the group. Senders of the same port share a group, but one of
 * them writes at a time, and the group's registration goes when the last one closes. Tests replay
 * a captured handshake to a receiver or look at it byte by byte.
 */
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"
#include "support/LineServer.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NameServer.h>

#include <gmock/gmock.h>

#include <array>
#include <latch>
#include <thread>

namespace vorn::test {
namespace {

using namespace os::impl;
using testing::HasSubstr;

/// Opens the sender, and gives all that it says before it leaves TCP. Its peer has left at once, as a receiver does
/// once it has joined the group.
std::string handshakeOf(const Sender& sender, const std::string& name) {
    // Has to come before open(), which waits for the peer to leave TCP and would otherwise use up
    // its whole deadline.
    sender.peer.finishSending();
    EXPECT_TRUE(sender.protocol->open({name, "/b", "mcast"}));
    return sender.peer.receiveAll();
}

// The tests that call this have switched to local mode first, as the carriers and this question
// must reach the same server.
std::string askLocalServer(const std::string& request) {
    return NameClient::getNameClient().send("NAME_SERVER " + request);
}

TEST(Mcast, OneSenderServesAGroupAndTheNextTakesOver) {
    NameClient::getNameClient().setLocalMode(true);
    const Sender first;
    const Sender second;
    const Sender ofAnotherPort;
    const std::string handshake = handshakeOf(first, "/a");
    EXPECT_EQ(handshakeOf(second, "/a"), handshake);
    // The last 6 bytes are the group. Names differ too, so the comparison is limited to them.
    EXPECT_NE(handshakeOf(ofAnotherPort, "/c").substr(handshake.size() - 6), handshake.substr(handshake.size() - 6));
    const Receiver receiver;
    receiver.peer.send(handshake);
    ASSERT_TRUE(receiver.protocol->open("/b"));

    // Goes to the other group. If it leaked into this one, the receiver's first read would not be
    // "one".
    EXPECT_TRUE(ofAnotherPort.write("elsewhere"));
    // The first sender holds the group, so this write is refused, but the connection stays open to
    // take over later.
    EXPECT_FALSE(second.write("twice"));
    EXPECT_TRUE(second.protocol->checkStreams());
    EXPECT_TRUE(first.write("one"));
    EXPECT_EQ(receiver.read(), "one");

    ofAnotherPort.protocol->close();
    first.protocol->close();
    // No call hands the group over: the write itself finds that the first sender has gone.
    EXPECT_TRUE(second.write("two"));
    EXPECT_EQ(receiver.read(), "two");
    EXPECT_THAT(askLocalServer("list"), HasSubstr("type mcast"));
    second.protocol->close();
    EXPECT_EQ(askLocalServer("list"), "*** end of message\n");
}

TEST(Mcast, ConnectionsThatOpenAtOnceAgreeOnTheirGroup) {
    NameClient::getNameClient().setLocalMode(true);
    Logger::get().setVerbosity(-1);
    for (int round = 0; round < 20; ++round) {
        const std::array<Sender, 6> senders;
        std::array<std::string, 6> handshakes;
        std::latch start(senders.size());
        // Holds all six senders open until the last handshake is in. If one closed earlier, its
        // group could be released and a later sender given another. It also orders the writes to
        // the array before the comparison reads them.
        std::latch opened(senders.size());
        // Declared last and so destroyed first: the threads are joined before the latches and
        // arrays that they use go away.
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < senders.size(); ++index) {
            threads.emplace_back([&, index] {
                start.arrive_and_wait();
                handshakes[index] = handshakeOf(senders[index], index % 2 == 0 ? "/a" : "/c");
                opened.arrive_and_wait();
                // Even senders use "/a" and odd ones "/c", so entries 0 and 1 stand for the two
                // ports.
                EXPECT_EQ(handshakes[index], handshakes[index % 2]);
                senders[index].protocol->close();
            });
        }
    }
    EXPECT_EQ(askLocalServer("list"), "*** end of message\n");
}

/// A receiver leaves TCP once it has joined the group, and hears nothing that was sent there before. One that stays
/// costs its sender the time of an answer, and what is sent to it is lost.
TEST(Mcast, ASenderWhoseReceiverStaysGoesOnAfterTheDeadlineOfAnAnswerAndSaysSo) {
    NameClient::getNameClient().setLocalMode(true);
    const Sender sender;
    // The peer does not finish sending here, so open() waits the full 3 s and then succeeds all
    // the same.
    const std::string logged = stderrOf([&sender] { EXPECT_TRUE(sender.protocol->open({"/a", "/b", "mcast"})); });
    EXPECT_THAT(logged, HasSubstr("/b did not leave its connection within 3 s of the header, as it does once it has "
                                  "joined mcast://224.1.1.1:10002: what /a sends before it has joined is lost\n"));
    // The first and the last place being equal means that the warning came once.
    EXPECT_EQ(logged.find("did not leave"), logged.rfind("did not leave"));
    EXPECT_TRUE(sender.write("one"));
    // The peer has received the handshake and nothing more, so "one" did not go over TCP.
    EXPECT_EQ(sender.peer.receiveAll().size(), framed(7778).size() + senderName("/a").size() + 6);
}

TEST(Mcast, UsesAFixedGroupWithoutANameServer) {
    // Local mode is not switched on, and no server answers. The sender still opens, with a fixed
    // group in its handshake.
    const std::string logged = stderrOf(
        [] { EXPECT_EQ(handshakeOf(Sender(), "/a"), framed(7778) + senderName("/a") + hex("E0 03 01 01, 2A F8")); });
    EXPECT_THAT(logged, HasSubstr("name server not responding helpfully, setting mcast name arbitrarily"));
}

TEST(Mcast, AnAnswerThatIsNoGroupFailsTheConnection) {
    // Whatever is asked, the answer registers a host name where a group address is needed.
    const LineServer server([](const std::string&) {
        return LineServer::Answer{"registration name /tmp/1 ip robot port 11000 type mcast\n*** end of message\n"};
    });
    NameConfig config;
    config.setAddress(server.address());
    ASSERT_TRUE(config.toFile());
    EXPECT_FALSE(Sender().protocol->open({"/a", "/b", "mcast"}));
    // Order and further requests are left open. What counts is that the name handed out is
    // unregistered after the failure.
    EXPECT_THAT(server.heard(),
                testing::IsSupersetOf({"NAME_SERVER register ... mcast ... ...", "NAME_SERVER set /a owns /tmp/1",
                                       "NAME_SERVER unregister /tmp/1"}));
}

TEST(Mcast, AReceiverRefusesABrokenGroupHeader) {
    // The first header stops after 3 of its 6 bytes. The second is complete, but its address is no
    // multicast group.
    for (const auto& [group, logged] : {std::pair{"E0 03 01", "problem with MCAST header"},
                                        {"7F 00 00 01, 2A F8", "cannot connect to multi-cast address"}}) {
        const Receiver receiver;
        receiver.peer.send(framed(7778) + senderName("/a") + hex(group));
        // Ends the stream, so that the receiver sees the short header as broken and does not wait
        // for the rest.
        receiver.peer.finishSending();
        EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(receiver.protocol->open("/b")); }), HasSubstr(logged));
    }
}

} // namespace
} // namespace vorn::test
