#include "PortPair.h"
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"
#include "support/ChildProcess.h"

#include <vorn/os/BufferedPort.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>

#include <array>
#include <csignal>
#include <deque>
#include <filesystem>
#include <random>
#include <ranges>
#include <thread>

#include <sys/resource.h>

namespace vorn::test {
namespace {

using namespace os;
using impl::concat;

constexpr std::array kCarriers{"tcp", "fast_tcp", "text", "text_ack", "local"};

class PortStressTest : public PortPair {
protected:
    PortStressTest() { impl::Logger::get().setVerbosity(-1); }
    ~PortStressTest() override { impl::Logger::get().setVerbosity(0); }

    /// Starts the port /peer in another process. It sends to /in, and /out sends to it.
    std::unique_ptr<ChildProcess> startPeer() {
        auto peer = std::make_unique<ChildProcess>(
            std::vector<std::string>{PORT_PEER, "/peer", "9000", "/in", std::to_string(in.where().getPort())});
        impl::NameClient::getNameClient().registerName("/peer", {"127.0.0.1", 9000});
        EXPECT_TRUE(peer->waitForOutput("ready") && out.addOutput("/peer"));
        return peer;
    }

    /// A reader of senders that each send their number, which counts each one's messages.
    template <std::size_t kSenders>
    static ReaderOf tallyOf(std::array<std::atomic<int>, kSenders>& heard) {
        return ReaderOf([&heard](ConnectionReader& connection) {
            Bottle message;
            if (message.read(connection) && message.get(0).isInt() && message.get(0).asInt() >= 0 &&
                message.get(0).asInt() < static_cast<int>(kSenders)) {
                ++heard.at(message.get(0).asInt());
            }
            return true;
        });
    }
};

/// Raises this process's limit on open descriptors to at least count, as far as its hard limit lets it.
void allowDescriptors(rlim_t count) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GE(limit.rlim_max, count) << "this test needs " << count << " open descriptors";
    if (limit.rlim_cur < count) {
        limit.rlim_cur = count;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
}

std::ptrdiff_t entriesOf(const char* folder) {
    return std::ranges::distance(std::filesystem::directory_iterator(folder));
}

TEST_F(PortStressTest, StrictReadersGetEveryMessageOnceAndInOrder) {
    constexpr int kMessages = 500;
    std::array<BufferedPort<Bottle>, 2> readers;
    for (auto& reader : readers) {
        reader.setStrict();
        ASSERT_TRUE(reader.open("..."));
    }
    std::array<BufferedPort<Bottle>, kCarriers.size()> writers;
    std::vector<std::jthread> threads;
    for (int id = 0; id < std::ssize(writers); ++id) {
        ASSERT_TRUE(writers[id].open("..."));
        for (const auto& reader : readers) {
            ASSERT_TRUE(writers[id].addOutput(reader.getName(), kCarriers[id]));
        }
        threads.emplace_back([&writer = writers[id], id] {
            for (int count = 0; count < kMessages; ++count) {
                writer.prepare().fromString(concat(id, ' ', count));
                writer.write(true);
            }
        });
    }
    for (auto& reader : readers) {
        std::array<int, kCarriers.size()> expected{};
        for (std::size_t count = 0; count < kMessages * writers.size(); ++count) {
            const Bottle* const message = reader.read();
            ASSERT_EQ(message->get(1).asInt(), expected.at(message->get(0).asInt())++);
        }
        EXPECT_EQ(reader.read(false), nullptr);
    }
}

TEST_F(PortStressTest, ThreadsThatShareAPortEachGetTheirOwnReply) {
    in.setReader(echo);
    connect();
    std::vector<std::jthread> threads(4);
    for (int id = 0; id < std::ssize(threads); ++id) {
        threads[id] = std::jthread([this, id] {
            for (int count = 0; count < 200; ++count) {
                Bottle request(concat(id, ' ', count));
                Bottle reply;
                out.setEnvelope(request);
                ASSERT_TRUE(out.write(request, reply));
                ASSERT_EQ(reply, request);
                ASSERT_TRUE(in.getEnvelope(reply));
                ASSERT_EQ(reply.size(), 2);
            }
        });
    }
}

/// Ports of every kind that keep sending and reading while they are meddled with.
class Crowd {
public:
    static constexpr int kSize = 4;

    Crowd() {
        ports[1].setReader(sink);
        buffer.attach(ports[2]);
        ports[2].enableBackgroundWrite(true);
        ports[3].enableBackgroundWrite(true);
        for (int id = 0; id < kSize; ++id) {
            EXPECT_TRUE(ports[id].open(nameOf(id)));
            repeat([this, id] { write(ports[id]); });
        }
        repeat([this] { answer(ports[0]); });
        repeat([this] { answer(ports[3]); });
        repeat([this] { buffer.read(); });
    }

    ~Crowd() {
        stopping = true;
        for (Port& port : ports) {
            port.close();
        }
        threads.clear();
        EXPECT_EQ(message.completions, writes);
    }

    void meddle(std::mt19937& random) {
        const int id = static_cast<int>(random() % kSize);
        const std::string other = nameOf(static_cast<int>(random() % kSize));
        switch (random() % 8) {
        case 0: Network::disconnect(nameOf(id), other); break;
        case 1: impl::PortAdmin::disconnectInput(nameOf(id), other, true); break;
        case 2: ports[id].interrupt(); break;
        case 3: ports[id].close(); [[fallthrough]];
        case 4: reopen(id); break;
        default: Network::connect(nameOf(id), other, kCarriers.at(random() % kCarriers.size())); break;
        }
    }

    std::atomic<int> received = 0;

private:
    static std::string nameOf(int id) { return concat("/crowd", id); }

    void repeat(const std::function<void()>& step) {
        threads.emplace_back([this, step] {
            while (!stopping) {
                step();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    void write(Port& port) {
        ++writes;
        port.write(message);
    }

    void answer(Port& port) {
        Bottle request;
        if (port.read(request, true)) {
            EXPECT_EQ(request, message);
            port.reply(request);
            ++received;
        }
    }

    void reopen(int id) {
        const Lock lock(opening[id]);
        ports[id].open(nameOf(id));
    }

    Tracked message{"1 (two 3.0)"};
    std::atomic<int> writes = 0;
    std::atomic<bool> stopping = false;
    ReaderOf sink{[this](ConnectionReader& connection) { return Bottle().read(connection) && ++received > 0; }};
    std::array<std::mutex, kSize> opening;
    std::array<Port, kSize> ports;
    PortReaderBuffer<Bottle> buffer{2};
    std::vector<std::jthread> threads;
};

TEST_F(PortStressTest, NoOrderOfConnectsDisconnectsInterruptsAndClosesHangs) {
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(concat("seed ", seed));
    Crowd crowd;
    std::vector<std::jthread> meddlers(3);
    for (unsigned id = 0; id < meddlers.size(); ++id) {
        meddlers[id] = std::jthread([&crowd, id, seed] {
            std::mt19937 random(seed + id);
            for (int step = 0; step < 300 || crowd.received < 100; ++step) {
                crowd.meddle(random);
            }
        });
    }
}

TEST_F(PortStressTest, AKilledPeerLeavesTheOtherConnectionsWorking) {
    std::atomic<int> fromPeer = 0;
    ReaderOf reader([&](ConnectionReader& connection) {
        if (connection.getSize() < 1000) {
            return echo.read(connection);
        }
        ++fromPeer;
        return Bottle().read(connection);
    });
    in.setReader(reader);
    connect();
    for (int round = 1; round <= 5; ++round) {
        fromPeer = 0;
        const auto peer = startPeer();
        ASSERT_TRUE(eventually([&] { return fromPeer >= round; }));
        send(out, "to both");
        peer->signal(SIGKILL);
        EXPECT_TRUE(eventually([this] {
            Bottle request("still there?");
            Bottle reply;
            EXPECT_TRUE(out.write(request, reply));
            return out.getOutputCount() == 1 && in.getInputCount() == 1;
        }));
    }
    closeBoth();
}

TEST_F(PortStressTest, AnotherProcessIsNotLocalAndCannotHoldUpACloseByFreezing) {
    PortReaderBuffer<Bottle> buffer;
    buffer.attach(in);
    const auto peer = startPeer();
    EXPECT_FALSE(out.addOutput("/peer", "local"));
    ASSERT_TRUE(out.addOutput("/peer"));
    ASSERT_NE(buffer.read(), nullptr);
    peer->signal(SIGSTOP);
    const auto other = inBackground([this] { in.close(); });
    out.close();
}

TEST_F(PortStressTest, OnePortHolds256Inputs) {
    constexpr int kInputs = 256;
    // Each sender holds a listening socket and a connection, and the port it sends to holds the other end: more than
    // the 1024 descriptors a login is usually given.
    ASSERT_NO_FATAL_FAILURE(allowDescriptors((4 * kInputs) + 256));
    in.setReader(echo);
    std::deque<Port> senders(kInputs);
    for (Port& sender : senders) {
        ASSERT_TRUE(sender.open("...") && sender.addOutput("/in"));
    }
    for (Port& sender : senders) {
        send(sender, "here");
    }
    EXPECT_EQ(in.getInputCount(), kInputs);
    EXPECT_EQ(echo.size(), kInputs);
    in.close();
}

/// Senders over the connectionless carriers that write as soon as they are connected and leave at once, all at once,
/// are all heard: a multicast receiver has joined its group by then, and an input that its sender asks to drop takes
/// in first what has come.
TEST_F(PortStressTest, DatagramSendersThatWriteAtOnceAndLeaveAreAllHeard) {
    constexpr int kSenders = 40;
    std::array<std::atomic<int>, kSenders> heard{};
    ReaderOf tally = tallyOf(heard);
    in.setReader(tally);
    std::deque<Port> senders(kSenders);
    {
        std::vector<std::jthread> threads;
        for (int id = 0; id < kSenders; ++id) {
            threads.emplace_back([&sender = senders[id], id] {
                ASSERT_TRUE(sender.open(concat("/d", id)) && sender.addOutput("/in", id % 2 == 0 ? "udp" : "mcast"));
                Bottle message;
                message.addInt(id);
                EXPECT_TRUE(sender.write(message));
                sender.close();
            });
        }
    }
    const auto unheard = [&heard] {
        return std::ranges::count_if(heard, [](const std::atomic<int>& count) { return count == 0; });
    };
    EXPECT_TRUE(eventually([&unheard] { return unheard() == 0; })) << unheard() << " of " << kSenders << " unheard";
    in.close();
}

TEST_F(PortStressTest, SilentDatagramSendersBeyondTheBoundGiveWaySilentLongestFirst) {
    constexpr std::ptrdiff_t kMost = impl::peer::kMostConnectionlessInputs;
    in.setReader(echo);
    const std::ptrdiff_t descriptors = entriesOf("/proc/self/fd");
    const std::ptrdiff_t threads = entriesOf("/proc/self/task");
    connect("udp"); // The oldest input of all, which stays because it speaks.
    int firstPort = 0;
    const auto handshake = [&](int count) {
        {
            const PlainSocket sender = PlainSocket::connectTo(in.where().getPort());
            firstPort = count == 0 ? sender.getLocalPort() : firstPort;
            ASSERT_TRUE(sender.send(framed(7777) + senderName(concat("/silent", count))));
            ASSERT_EQ(sender.receive(8).size(), 8U) << count;
        }
        if (count % 50 == 0) {
            send(out, "still here");
            ASSERT_TRUE(eventually([&] { return std::ssize(echo) == 1 + count / 50; }));
        }
    };
    for (int count = 0; count + 1 < kMost; ++count) {
        ASSERT_NO_FATAL_FAILURE(handshake(count));
    }
    // From the first one past the bound, /silent0 is the one to go, and it is told by where it was too. It goes after
    // its successor's handshake has been answered, so what the port says is heard until the last of them has come.
    impl::Logger::get().setVerbosity(0);
    const std::string said = stderrOf([&] {
        for (int count = kMost - 1; count < kMost + 300; ++count) {
            ASSERT_NO_FATAL_FAILURE(handshake(count));
        }
        EXPECT_TRUE(eventually([&] { return in.getInputCount() == kMost; }));
    });
    impl::Logger::get().setVerbosity(-1);
    EXPECT_THAT(said, testing::HasSubstr(concat("Dropping input from /silent0 at tcp://127.0.0.1:", firstPort,
                                                ", the one silent longest")));
    EXPECT_TRUE(eventually([&] { return entriesOf("/proc/self/task") <= threads + kMost; }));
    EXPECT_LE(entriesOf("/proc/self/fd"), descriptors + kMost + 1);
    const std::size_t heard = echo.size();
    send(out, "still here");
    EXPECT_TRUE(eventually([&] { return echo.size() > heard; }));
}

/// Senders that keep writing raise their inputs' hearings all the time, while new silent ones keep the bound busy
/// choosing among them.
TEST_F(PortStressTest, BusyDatagramSendersKeepWritingWhileSilentOnesPassTheBound) {
    static constexpr int kBusy = 12;
    constexpr std::ptrdiff_t kMost = impl::peer::kMostConnectionlessInputs;
    constexpr std::chrono::seconds kFlood{6};
    std::array<std::atomic<int>, kBusy> heard{};
    ReaderOf tally = tallyOf(heard);
    in.setReader(tally);
    std::deque<Port> busy(kBusy);
    std::vector<std::jthread> writers;
    for (int id = 0; id < kBusy; ++id) {
        ASSERT_TRUE(busy[id].open("...") && busy[id].addOutput("/in", "udp"));
        writers.emplace_back([&port = busy[id], id](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                Bottle message;
                message.addInt(id);
                port.write(message);
            }
        });
    }
    // How many of the busy senders have been heard since.
    const auto heardSince = [&heard](const std::array<int, kBusy>& since) {
        int count = 0;
        for (int id = 0; id < kBusy; ++id) {
            count += heard.at(id) > since.at(id) ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(eventually([&] { return heardSince({}) == kBusy; }));

    // Well past the bound, however slow the machine.
    const auto end = std::chrono::steady_clock::now() + kFlood;
    for (int count = 0; count < 2 * kMost || std::chrono::steady_clock::now() < end; ++count) {
        const PlainSocket sender = PlainSocket::connectTo(in.where().getPort());
        ASSERT_TRUE(sender.send(framed(7777) + senderName(concat("/silent", count))));
        ASSERT_EQ(sender.receive(8).size(), 8U) << count;
    }
    std::array<int, kBusy> before{};
    std::ranges::copy(heard, before.begin());
    // The handshakes never delivered a message, so they all go before any busy sender, also one whose input's thread
    // got no turn while a whole bound of them went by.
    EXPECT_TRUE(eventually([&] { return heardSince(before) == kBusy; }));
    EXPECT_TRUE(eventually([&] { return in.getInputCount() == kMost; }));
    writers.clear();
    in.close();
}

/// Senders that have delivered, and then fell silent as a sender whose thread gets no turn does, keep their places
/// while a flood of handshakes that never deliver passes the bound from several threads at once.
TEST_F(PortStressTest, SendersThatDeliveredOutlastHandshakesThatNeverDoAndEachDropIsToldOnce) {
    static constexpr int kBusy = 12;
    constexpr std::ptrdiff_t kMost = impl::peer::kMostConnectionlessInputs;
    constexpr int kFlooders = 4;
    std::array<std::atomic<int>, kBusy> heard{};
    ReaderOf tally = tallyOf(heard);
    in.setReader(tally);
    std::deque<Port> busy(kBusy);
    const auto sendAll = [&busy] {
        for (int id = 0; id < kBusy; ++id) {
            Bottle message;
            message.addInt(id);
            busy[id].write(message);
        }
    };
    const auto heardFromAll = [&heard](int times) {
        return std::ranges::all_of(heard, [times](const std::atomic<int>& count) { return count >= times; });
    };
    for (int id = 0; id < kBusy; ++id) {
        ASSERT_TRUE(busy[id].open(concat("/busy", id)) && busy[id].addOutput("/in", "udp"));
    }
    ASSERT_TRUE(eventually([&] { return in.getInputCount() == kBusy; }));
    sendAll();
    ASSERT_TRUE(eventually([&] { return heardFromAll(1); }));

    const std::ptrdiff_t dropped = kBusy + (kFlooders * (kMost / 2)) - kMost;
    const auto dropsIn = [](const std::string& said) {
        std::ptrdiff_t lines = 0;
        for (std::size_t at = said.find("Dropping input from "); at != std::string::npos;
             at = said.find("Dropping input from ", at + 1)) {
            ++lines;
        }
        return lines;
    };
    // A victim stops counting before its drop is told, and nothing comes after the last one's, so that is awaited.
    impl::Logger::get().setVerbosity(0);
    const std::string said = stderrUntil(
        [&] {
            std::vector<std::jthread> flooders;
            for (int flooder = 0; flooder < kFlooders; ++flooder) {
                flooders.emplace_back([&, flooder] {
                    for (int count = 0; count < kMost / 2; ++count) {
                        const PlainSocket sender = PlainSocket::connectTo(in.where().getPort());
                        ASSERT_TRUE(sender.send(framed(7777) + senderName(concat("/silent", flooder, '.', count))));
                        ASSERT_EQ(sender.receive(8).size(), 8U) << count;
                    }
                });
            }
            flooders.clear();
            EXPECT_TRUE(eventually([&] { return in.getInputCount() == kMost; }));
        },
        [&](const std::string& sofar) { return dropsIn(sofar) >= dropped; });
    impl::Logger::get().setVerbosity(-1);
    EXPECT_EQ(dropsIn(said), dropped);
    EXPECT_EQ(said.find("Dropping input from /busy"), std::string::npos) << "a sender that delivered was dropped";
    EXPECT_NE(said.find(", the one silent longest of the connectionless inputs that never sent a message: a port "
                        "keeps at most 200\n"),
              std::string::npos);
    sendAll();
    EXPECT_TRUE(eventually([&] { return heardFromAll(2); }));
    in.close();
}

/// Senders that delivered and then went away without a word, as a program that is killed does, leave their inputs
/// behind for ever; a full bound of them must not shut every new sender out.
TEST_F(PortStressTest, ANewDatagramSenderIsHeardBesideAFullBoundOfSendersThatLeftWithoutAWord) {
    static constexpr int kGone = impl::peer::kMostConnectionlessInputs;
    std::array<std::atomic<int>, kGone + 1> heard{};
    ReaderOf tally = tallyOf(heard);
    in.setReader(tally);
    std::deque<Port> gone(kGone);
    for (int id = 0; id < kGone; ++id) {
        ASSERT_TRUE(gone[id].open(concat("/gone", id)) && gone[id].addOutput("/in", "udp"));
        Bottle message;
        message.addInt(id);
        gone[id].write(message);
    }
    ASSERT_TRUE(eventually([&] {
        return std::ranges::all_of(heard | std::views::take(kGone), [](const auto& count) { return count > 0; });
    }));

    Port late;
    ASSERT_TRUE(late.open("/late") && late.addOutput("/in", "udp"));
    EXPECT_TRUE(eventually([&] {
        Bottle message;
        message.addInt(kGone);
        late.write(message);
        return heard[kGone] > 0;
    })) << "the new sender was dropped for inputs that nobody will use again";
    in.close();
}

TEST_F(PortStressTest, AThousandCyclesLeaveNoDescriptorOrThread) {
    in.setReader(echo);
    const std::ptrdiff_t descriptors = entriesOf("/proc/self/fd");
    const std::ptrdiff_t threads = entriesOf("/proc/self/task");
    for (std::size_t cycle = 0; cycle < 1000; ++cycle) {
        BufferedPort<Bottle> port;
        port.useCallback(port);
        ASSERT_TRUE(port.open("/cycle") && port.addOutput("/in", kCarriers.at(cycle % kCarriers.size())) &&
                    out.addOutput("/cycle"));
        port.prepare().fromString("1");
        port.write();
        send(out, "2");
        ASSERT_TRUE(eventually([&] { return echo.size() > cycle && !port.isWriting(); }));
    }
    EXPECT_TRUE(eventually(
        [&] { return entriesOf("/proc/self/fd") == descriptors && entriesOf("/proc/self/task") == threads; }));
}

} // namespace
} // namespace vorn::test
