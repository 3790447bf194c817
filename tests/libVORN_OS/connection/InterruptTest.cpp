#include "Peers.h"
#include "support/Waiting.h"

#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/SocketTwoWayStream.h>
#include <vorn/os/impl/StringInputStream.h>
#include <vorn/os/impl/StringOutputStream.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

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

TEST(Interrupt, ADeadlineThatIsDisarmedNeverFiresAndOneThatFiredIsSeen) {
    using namespace std::chrono_literals;
    constexpr int kRaces = 3000;
    std::vector<std::atomic<bool>> fired(kRaces);
    std::vector<bool> seen(kRaces);
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> micros(0, 200);
    for (int race = 0; race < kRaces; ++race) {
        PeerDeadline deadline(std::chrono::microseconds(micros(random)), [&fired, race] { fired[race] = true; });
        const auto workEnds = std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
        while (std::chrono::steady_clock::now() < workEnds) {
        }
        seen[race] = deadline.disarm();
    }
    // Also those that fired after they were disarmed show here.
    for (int race = 0; race < kRaces; ++race) {
        ASSERT_TRUE(seen[race] || !fired[race]) << race;
    }
}

/// A peer whose greeting comes just as the deadline passes: reading its last byte cancels the scope around the reader.
class LateGreeting final : public TwoWayStream, public InputStream {
public:
    LateGreeting(const std::string& greeting, std::stop_source& deadline) : source(greeting), deadline(deadline) {}

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override {
        const std::ptrdiff_t count = source.read(block.first(1));
        if (count > 0 && --left == 0) {
            deadline.request_stop();
        }
        return count;
    }
    void interrupt() override { interrupted = true; }
    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return sent; }
    const Address& getLocalAddress() const override { return address; }
    const Address& getRemoteAddress() const override { return address; }
    bool isOk() const override { return true; }
    void close() override {}

    bool interrupted = false;

private:
    StringInputStream source;
    std::size_t left = source.toString().size();
    std::stop_source& deadline;
    StringOutputStream sent;
    Address address;
};

TEST(Interrupt, AHandshakeThatEndsAsItsDeadlinePassesGivesNoConnection) {
    std::stop_source deadline;
    auto stream = std::make_unique<LateGreeting>("Welcome /a\r\n", deadline);
    const LateGreeting& peer = *stream;
    Protocol protocol(std::move(stream));
    const CancellationScope around(deadline.get_token());
    EXPECT_FALSE(protocol.open({"/a", "/b", "text_ack"}));
    EXPECT_TRUE(peer.interrupted);
}

TEST(Interrupt, AChildOfForkKeepsTheDeadlinesOfItsThread) {
    using namespace std::chrono_literals;
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot start a thread in the child of a process with threads";
#endif
    // The deadline thread is awake when the process forks.
    const CancellationScope waiting(Clock::system().now() + 1h);
    const pid_t child = fork();
    if (child == 0) {
        const CancellationScope soon(Clock::system().now() + 10ms);
        const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
        while (!CancellationScope::current().stop_requested() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(1ms);
        }
        _exit(CancellationScope::current().stop_requested() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(CancellationScope::current().stop_requested());
}

} // namespace
} // namespace vorn::test
