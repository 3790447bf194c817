#include "Peers.h"
#include "support/Waiting.h"

#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <future>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;
using namespace std::string_view_literals;

template <typename Result>
bool finishes(const std::future<Result>& work) {
    return work.wait_for(kDeadline) == std::future_status::ready;
}

TEST(Interrupt, EndsAReceiverAtAnyMomentOfItsLife) {
    const std::string greetings[] = {"",
                                     "VO",
                                     framed(7908),
                                     framed(7908) + senderName("/a") + indexOf({100}),
                                     "CONNACK /a\nhalf",
                                     "NAME_SER",
                                     "NAME_SERVER 1\nNAME_SERVER 2"};
    for (int round = 0; round < 700; ++round) {
        const Receiver receiver;
        receiver.peer.send(greetings[round % std::size(greetings)]);
        std::atomic<bool> started = false;
        const auto served = std::async(std::launch::async, [&] {
            started = true;
            started.notify_one();
            if (receiver.protocol->open("/b")) {
                while (receiver.protocol->checkStreams()) {
                    receiver.read("ok");
                }
            }
            receiver.protocol->close();
        });
        started.wait(false);
        // A growing head start spreads the interrupts over the handshake and the first messages.
        const auto moment = std::chrono::steady_clock::now() + std::chrono::nanoseconds(200 * round);
        while (std::chrono::steady_clock::now() < moment) {
        }
        receiver.protocol->interrupt();
        receiver.protocol->interrupt();
        ASSERT_TRUE(finishes(served));
    }
}

TEST(Interrupt, ReachesAStreamThatWasOutOfTheProtocolsHands) {
    const PlainListener listener;
    auto socket = std::make_unique<SocketTwoWayStream>();
    ASSERT_EQ(socket->open(listener.getAddress()), 0);
    Protocol protocol(std::move(socket));
    auto given = protocol.giveStream();
    protocol.interrupt();
    EXPECT_TRUE(given->isOk());
    protocol.takeStream(std::move(given));
    EXPECT_EQ(protocol.getInputStream().read(), -1);
}

TEST(Interrupt, WakesASenderThatWaitsForItsPeer) {
    const std::string huge(32 << 20, 'x');
    // The peer holds back its answer to the header, its acknowledgement, or room for the message.
    for (const std::string_view content : {""sv, "small"sv, std::string_view(huge)}) {
        const Sender sender;
        auto sent = std::async(std::launch::async, [&] {
            BufferedConnectionWriter message;
            message.appendExternalBlock(content);
            return sender.protocol->open({"/a", "/b", "tcp"}) && sender.protocol->write(message);
        });
        sender.peer.receiveThrough(senderName("/a"));
        if (!content.empty()) {
            sender.peer.send(framed(1));
            sender.peer.receive(1);
        }
        sender.protocol->interrupt();
        ASSERT_TRUE(finishes(sent));
        EXPECT_FALSE(sent.get());
        EXPECT_FALSE(sender.protocol->isOk());
    }
}

TEST(Interrupt, AcknowledgesTheMessageInHandOnceAndSoDoesClose) {
    for (const auto end : {&InputProtocol::interrupt, &InputProtocol::close}) {
        Receiver receiver;
        receiver.open();
        receiver.peer.send(indexed(ints({1})));
        ConnectionReader& reader = receiver.protocol->beginRead();
        reader.getWriter()->appendInt(9);
        (receiver.protocol.get()->*end)();
        EXPECT_FALSE(reader.isActive());
        receiver.protocol->endRead();
        EXPECT_EQ(receiver.finish(), framed(0));
    }
}

TEST(Interrupt, AcknowledgesNothingBetweenMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {framed(7908) + senderName("/a") + indexed(imageOf("1")), framed(0)}, {"CONNACK /a\n1\n", "<ACK>\r\n"}};
    for (const auto& [sent, ack] : cases) {
        const Receiver receiver;
        receiver.peer.send(sent);
        const auto served = std::async(std::launch::async, [&receiver] {
            receiver.protocol->open("/b");
            receiver.read();
            receiver.read();
        });
        receiver.peer.receiveThrough(ack);
        receiver.protocol->interrupt();
        ASSERT_TRUE(finishes(served));
        EXPECT_EQ(receiver.finish(), "");
    }
}

TEST(Interrupt, ComesToAnInnerScopeWithTheOneAroundIt) {
    using namespace std::chrono_literals;
    const CancellationScope outer(Clock::system().now() + 10ms);
    const CancellationScope inner(Clock::system().now() + 1h);
    EXPECT_TRUE(eventually([] { return CancellationScope::current().stop_requested(); }));
}

} // namespace
} // namespace vorn::test
