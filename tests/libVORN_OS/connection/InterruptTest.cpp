/*
 * Sets interrupts, closes and deadlines against connections in each phase: handshake, reading,
 * writing and waiting for an acknowledgement. Most tests run the blocking call on another thread,
 * bring it to a known point through its peer, end it, and check what the peer received.
 * CancellationScope and PeerDeadline are tested for nesting, for races with their own expiry,
 * across fork, and when no thread can be started for them. Deadline threads and the
 * setThreadsAvailable() hook belong to the whole process, so a test that changes them has to
 * restore them.
 */
#include "Peers.h"
#include "support/Capture.h"
#include "support/Waiting.h"

#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/SocketTwoWayStream.h>
#include <vorn/os/impl/StringInputStream.h>
#include <vorn/os/impl/StringOutputStream.h>

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <thread>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;
using namespace std::string_view_literals;

// Leaves the result in the future, so that the caller can still get() it.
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
    // Each of the 7 greetings gets 100 rounds, with head starts from 0 to 139.8 microseconds in
    // steps of 1.4.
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
        // Without this wait, the time that the thread takes to start would eat up the head start.
        started.wait(false);
        // A growing head start spreads the interrupts over the handshake and the first messages.
        const auto moment = std::chrono::steady_clock::now() + std::chrono::nanoseconds(200 * round);
        while (std::chrono::steady_clock::now() < moment) {
        }
        receiver.protocol->interrupt();
        // A second interrupt must do no harm, whether or not the first has already ended the work.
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
    // While the stream is given away, the interrupt cannot touch it. The protocol has to remember
    // it and apply it in takeStream(), so the read below fails at once instead of waiting for a
    // peer that sends nothing.
    EXPECT_TRUE(given->isOk());
    protocol.takeStream(std::move(given));
    EXPECT_EQ(protocol.getInputStream().read(), -1);
}

TEST(Interrupt, WakesASenderThatWaitsForItsPeer) {
    // 32 MiB, meant to be more than the socket takes in while the peer reads a single byte, so
    // that the write blocks.
    const std::string huge(32 << 20, 'x');
    // The peer holds back its answer to the header, its acknowledgement, or room for the message.
    for (const std::string_view content : {""sv, "small"sv, std::string_view(huge)}) {
        const Sender sender;
        auto sent = std::async(std::launch::async, [&] {
            BufferedConnectionWriter message;
            message.appendExternalBlock(content);
            return sender.protocol->open({"/a", "/b", "tcp"}) && sender.protocol->write(message);
        });
        // Once the header and name have arrived, the sender is waiting for the answer. With empty
        // content it stays there, inside open().
        sender.peer.receiveThrough(senderName("/a"));
        if (!content.empty()) {
            sender.peer.send(framed(1));
            // One byte past the handshake shows that open() has returned and the write has begun.
            sender.peer.receive(1);
        }
        sender.protocol->interrupt();
        ASSERT_TRUE(finishes(sent));
        EXPECT_FALSE(sent.get());
        EXPECT_FALSE(sender.protocol->isOk());
    }
}

TEST(Interrupt, AcknowledgesTheMessageInHandOnceAndSoDoesClose) {
    // Both ways to end run through the same steps by pointer to member.
    for (const auto end : {&InputProtocol::interrupt, &InputProtocol::close}) {
        Receiver receiver;
        receiver.open();
        receiver.peer.send(indexed(ints({1})));
        ConnectionReader& reader = receiver.protocol->beginRead();
        // This reply is begun but not finished, and must not reach the peer: the acknowledgement
        // framed(0) is all that it receives.
        reader.getWriter()->appendInt(9);
        (receiver.protocol.get()->*end)();
        EXPECT_FALSE(reader.isActive());
        // The message was acknowledged when it was ended above; endRead() must not add a second
        // acknowledgement.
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
        // The first read() takes the message and the second finds none, so the interrupt comes
        // when no message is in hand.
        const auto served = std::async(std::launch::async, [&receiver] {
            receiver.protocol->open("/b");
            receiver.read();
            receiver.read();
        });
        // Takes everything up to the first acknowledgement off the socket, so that anything
        // finish() returns would be a surplus one.
        receiver.peer.receiveThrough(ack);
        receiver.protocol->interrupt();
        ASSERT_TRUE(finishes(served));
        EXPECT_EQ(receiver.finish(), "");
    }
}

TEST(Interrupt, ComesToAnInnerScopeWithTheOneAroundIt) {
    using namespace std::chrono_literals;
    const CancellationScope outer(Clock::system().now() + 10ms);
    // Its own deadline is an hour away, so a stop seen within the wait can come only from `outer`.
    const CancellationScope inner(Clock::system().now() + 1h);
    EXPECT_TRUE(eventually([] { return CancellationScope::current().stop_requested(); }));
}

TEST(Interrupt, ADeadlineThatIsDisarmedNeverFiresAndOneThatFiredIsSeen) {
    using namespace std::chrono_literals;
    constexpr int kRaces = 3000;
    // Atomic because the callbacks set these from another thread; `seen` is touched by the test's
    // thread alone.
    std::vector<std::atomic<bool>> fired(kRaces);
    std::vector<bool> seen(kRaces);
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> micros(0, 200);
    for (int race = 0; race < kRaces; ++race) {
        // `race` is captured by value, since a callback that came late would otherwise find the
        // counter moved on. Expiry and work each last 0 to 200 microseconds, so either may come
        // first.
        PeerDeadline deadline(std::chrono::microseconds(micros(random)), [&fired, race] { fired[race] = true; });
        const auto workEnds = std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
        while (std::chrono::steady_clock::now() < workEnds) {
        }
        seen[race] = deadline.disarm();
    }
    // Also those that fired after they were disarmed show here.
    for (int race = 0; race < kRaces; ++race) {
        // The forbidden pair is a callback that ran although disarm() returned false, which told
        // its caller that none would.
        ASSERT_TRUE(seen[race] || !fired[race]) << race;
    }
}

TEST(Interrupt, ADeadlineDisarmedWhileAScopeMadeSinceLivesStopsTheProcess) {
    using namespace std::chrono_literals;
    // The statement runs in a child process, which is expected to exit with 1. Deadlines end
    // innermost first; both are an hour away, so neither can fire before the wrong order is
    // noticed.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // Only standard error is matched.
            PeerDeadline deadline(1h, [] {});
            const CancellationScope inner(Clock::system().now() + 1h);
            deadline.disarm();
        },
        testing::ExitedWithCode(1), "innermost==this");
}

/// A peer whose greeting comes just as the deadline passes: reading its last byte cancels the scope around the reader.
class LateGreeting final : public TwoWayStream, public InputStream {
public:
    LateGreeting(const std::string& greeting, std::stop_source& deadline) : source(greeting), deadline(deadline) {}

    using InputStream::read;
    // Hands out one byte per call, so that the stop is requested exactly with the last one: for
    // "Welcome /a\r\n", on the 12th read. That byte is still returned, so the reader has its whole
    // greeting.
    std::ptrdiff_t read(Bytes block) override {
        const std::ptrdiff_t count = source.read(block.first(1));
        if (count > 0 && --left == 0) {
            deadline.request_stop();
        }
        return count;
    }
    // Just records the call, for the test to look at afterwards.
    void interrupt() override { interrupted = true; }
    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return sent; }
    const Address& getLocalAddress() const override { return address; }
    const Address& getRemoteAddress() const override { return address; }
    // Stays true, so a failing open() cannot be put down to the stream.
    bool isOk() const override { return true; }
    void close() override {}

    bool interrupted = false;

private:
    StringInputStream source;
    // Must stay below `source`, from which it is initialised.
    std::size_t left = source.toString().size();
    // Refers to the test's own stop source, which has to outlive the stream.
    std::stop_source& deadline;
    StringOutputStream sent;
    Address address;
};

TEST(Interrupt, AHandshakeThatEndsAsItsDeadlinePassesGivesNoConnection) {
    std::stop_source deadline;
    auto stream = std::make_unique<LateGreeting>("Welcome /a\r\n", deadline);
    // Taken before the move; the object itself stays where it is, owned by `protocol`.
    const LateGreeting& peer = *stream;
    Protocol protocol(std::move(stream));
    const CancellationScope around(deadline.get_token());
    // The answer is complete and correct, yet open() must fail, and interrupt the stream, because
    // the scope was cancelled by the time it ended.
    EXPECT_FALSE(protocol.open({"/a", "/b", "text_ack"}));
    EXPECT_TRUE(peer.interrupted);
}

/// Runs `body` in a child of fork.
pid_t inChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit() leaves at once, without running exit handlers or returning into the test program
        // that fork copied.
        _exit(body());
    }
    return child;
}

/// The exit status of a child, or -1 when it has not ended by the deadline.
int statusOf(pid_t child) {
    int status = -1;
    if (!eventually([&] { return waitpid(child, &status, WNOHANG) == child; })) {
        // waitpid() after the kill reaps the child, so that no zombie is left behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    // A child that died of a signal gives 128 plus its number, for example 139 for signal 11,
    // which keeps it apart from the 0 and 1 that the bodies here return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Interrupt, AChildOfForkStartsWithNoDeadlines) {
    using namespace std::chrono_literals;
    const PlainListener listener;
    std::unique_ptr<OutputProtocol> connection;
    // An optional, so that the parent can end the scope early. The connection is made under it,
    // and the child gets a copy of it through fork.
    std::optional<CancellationScope> scope(std::in_place, Clock::system().now() + 200ms);
    connection = Carriers::connect(listener.getAddress());
    ASSERT_NE(connection, nullptr);
    const PlainSocket peer = listener.accept();
    const pid_t child = inChild([] {
        // Sleeps well past the 200 ms of the copied scope. The child must see no stop, as it was
        // not given the deadline along with the scope.
        std::this_thread::sleep_for(400ms);
        return CancellationScope::current().stop_requested() ? 1 : 0;
    });
    // The parent ends its scope in time, and the socket that it shares with the child stays its own to use.
    scope.reset();
    EXPECT_EQ(statusOf(child), 0);
    connection->getOutputStream().write("still here");
    connection->getOutputStream().flush();
    EXPECT_EQ(peer.receive(10), "still here");
}

TEST(Interrupt, AForkWaitsForADeadlineCallbackThatRuns) {
    using namespace std::chrono_literals;
    std::atomic<bool> running = false;
    PeerDeadline deadline(1ms, [&running] {
        running = true;
        // Keeps the callback running while the fork below is made. Fork copies just the calling
        // thread, so a callback caught halfway would never end in the child.
        std::this_thread::sleep_for(50ms);
    });
    ASSERT_TRUE(eventually([&running] { return running.load(); }));
    // The child exits with 0 when its own copy of the deadline also says that it fired.
    EXPECT_EQ(statusOf(inChild([&deadline] { return deadline.disarm() ? 0 : 1; })), 0);
    EXPECT_TRUE(deadline.disarm());
}

TEST(Interrupt, ADeadlineThatNoThreadCanKeepFailsAtOnceAndTheStartIsTriedAgain) {
    using namespace std::chrono_literals;
    std::atomic<bool> available = false;
    // The hook refers to a local variable, so it must be taken out again before the test ends.
    CancellationScope::setThreadsAvailable([&available] { return available.load(); });
    // A name server that takes the connection and never answers is not blamed.
    const PlainListener silent;
    NameConfig config;
    config.setAddress(silent.getAddress());
    ASSERT_TRUE(config.toFile());
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::atomic<int> leftWaiting = 0;
    const std::string said = stderrOf([&] {
        // A deadline thread that earlier work started goes once it is idle; from then on a deadline needs a start.
        ASSERT_TRUE(eventually([] {
            // The pause gives the thread time to go idle between probes. As long as it lives, a
            // probe of an hour is kept; once it is gone, the start is refused and the probe is
            // stopped at once.
            std::this_thread::sleep_for(10ms);
            const CancellationScope probe(Clock::system().now() + 1h);
            return CancellationScope::current().stop_requested();
        }));
        // Deadlines set at once, as the thread fails to start.
        std::barrier together(kThreads);
        std::vector<std::thread> setters;
        for (int each = 0; each < kThreads; ++each) {
            setters.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    // Lines up the 8 threads before each of the 20 rounds, so that their scopes
                    // meet the same failing start.
                    together.arrive_and_wait();
                    const CancellationScope scope(Clock::system().now() + 1h);
                    // Counts scopes that were not stopped by the time they were made: with an hour
                    // to go, those would leave a caller waiting for a thread that does not exist.
                    leftWaiting += CancellationScope::current().stop_requested() ? 0 : 1;
                }
            });
        }
        for (std::thread& setter : setters) {
            setter.join();
        }
        EXPECT_FALSE(NameClient().queryName("/somewhere").isValid());
    });
    EXPECT_EQ(leftWaiting, 0);
    const std::string outage = "The deadline thread could not start, so waits for peers give up at once until it can";
    EXPECT_THAT(said, testing::HasSubstr(outage));
    // The first and the last place where the text is found are the same, so it is there once.
    EXPECT_EQ(said.find(outage), said.rfind(outage)) << "an outage is told once";
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("did not answer")));

    available = true;
    // The failure must not be final: now that threads can be had, a new deadline has to be kept.
    const CancellationScope soon(Clock::system().now() + 10ms);
    EXPECT_TRUE(eventually([] { return CancellationScope::current().stop_requested(); }));
    CancellationScope::setThreadsAvailable(nullptr);
}

/// Counts the times that `text` holds `line`.
std::ptrdiff_t timesIn(const std::string& text, std::string_view line) {
    std::ptrdiff_t times = 0;
    // Goes on one character after each find, so overlapping places count too: "aaa" holds "aa"
    // twice.
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++times;
    }
    return times;
}

TEST(Interrupt, DeadlinesSetWhileTheSystemHasNoThreadToGiveTellTheOutageOnceAndNothingMore) {
#if defined(VORN_THREADS_NEED_ADDRESS_SPACE)
    GTEST_SKIP() << "The thread sanitizer maps memory for each thread, and ends a process that has no room for it";
#endif
    using namespace std::chrono_literals;
    // Runs in a child process, so that the lowered limit and the exhausted memory do not touch the
    // other tests.
    EXPECT_EXIT(
        {
            // A process that has never ended a thread has no stack cached for the next one, which must map its own:
            // with little more room than what is mapped now, none can be made.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const rlimit unlimited = limit;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);) {
                if (line.starts_with("VmSize:")) {
                    // VmSize is given in kB and the limit in bytes. With "VmSize: 20000 kB" it
                    // becomes 20480000 + 1048576 = 21528576, which leaves 1 MiB. Lowering just the
                    // soft limit allows it to be raised again afterwards.
                    limit.rlim_cur = std::stoull(line.substr(7)) * 1024 + 1024 * 1024;
                }
            }
            setrlimit(RLIMIT_AS, &limit);
            const std::string said = stderrOf([] {
                // Ten deadlines in a row each meet the same lack of threads, yet the outage may be
                // told once.
                for (int each = 0; each < 10; ++each) {
                    const CancellationScope scope(Clock::system().now() + 1h);
                    if (!CancellationScope::current().stop_requested()) {
                        std::fputs("a deadline was kept\n", stderr);
                    }
                }
            });
            setrlimit(RLIMIT_AS, &unlimited);
            std::fprintf(stderr, "outage told %td times, failed starts %td times\n",
                         timesIn(said, "The deadline thread could not start"),
                         timesIn(said, "Child thread did not start"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^outage told 1 times, failed starts 0 times\n$");
}

} // namespace
} // namespace vorn::test
