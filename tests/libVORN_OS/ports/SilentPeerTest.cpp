// A peer that takes a connection and then says nothing, as a stopped process does, costs each call a deadline and no
// more. Without one, these tests would hang until the test runner's time limit.

#include "PortPair.h"
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"
#include "support/LineServer.h"
#include "support/TempFolder.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <future>
#include <mutex>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;

class SilentPeerTest : public PortPair {
protected:
    SilentPeerTest() { NameClient::getNameClient().registerName("/stopped", stopped.getAddress()); }

    /// How many of these peers the port has hung up on. It says nothing to those that have not finished their
    /// handshake, so any bytes mean it has hung up.
    static std::size_t countHungUp(const std::vector<PlainSocket>& peers) {
        return static_cast<std::size_t>(std::ranges::count_if(peers, &PlainSocket::hasHungUp));
    }

    /// The kernel takes its connections and what is sent on them; nobody ever reads or answers.
    const PlainListener stopped;
};

TEST_F(SilentPeerTest, EveryCallTowardItFails) {
    const struct {
        const char* call;
        std::function<bool()> succeeds;
    } calls[] = {
        {"Network::connect", [] { return Network::connect("/stopped", "/in"); }},
        {"Network::disconnect", [] { return Network::disconnect("/stopped", "/in"); }},
        {"PortAdmin::disconnectInput", [] { return PortAdmin::disconnectInput("/stopped", "/in", true) == 0; }},
        {"Network::isConnected", [] { return Network::isConnected("/stopped", "/in"); }},
        {"Network::write",
         [] {
             Bottle request("get 1");
             Bottle reply;
             return Network::write("/stopped", request, reply);
         }},
    };
    std::vector<std::future<bool>> outcomes;
    for (const auto& entry : calls) {
        outcomes.push_back(inBackground(entry.succeeds));
    }
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        EXPECT_FALSE(outcomes[index].get()) << calls[index].call;
    }
}

TEST_F(SilentPeerTest, APortAskedToConnectToItAnswersInTime) {
    const std::string complaint = stderrOf([] { EXPECT_EQ(PortAdmin::connect("/out", "/stopped", false), 1); });
    EXPECT_EQ(complaint, "Cannot connect to \"/stopped\"\n");
    EXPECT_EQ(out.getOutputCount(), 0);

    // The port goes on working.
    in.setReader(echo);
    connect();
    send(out, "after");
    EXPECT_TRUE(eventually([this] { return echo.size() == 1; }));
}

TEST_F(SilentPeerTest, APortWaitsAMinuteForAPersonAndSecondsForAProgram) {
    const std::pair<std::string_view, std::string_view> typed[] = {{"CONN", "ECT foo\r\n"}, {"CONNECT ", "foo\r\n"}};
    std::vector<PlainSocket> people;
    for (const auto& [start, rest] : typed) {
        people.push_back(PlainSocket::connectTo(in.where().getPort()));
        people.back().send(start);
    }
    // A program sends its header at once; one that stops part way is cut off, even after its first bytes.
    const std::string programs[] = {framed(7908), framed(7908) + ints({3}) + "/a", framed(7778) + senderName("/a")};
    std::vector<PlainSocket> stopped;
    for (const std::string& start : programs) {
        stopped.push_back(PlainSocket::connectTo(in.where().getPort()));
        stopped.back().send(start);
    }
    for (const PlainSocket& socket : stopped) {
        EXPECT_EQ(socket.receiveAll(), "");
    }

    // By now a program's deadline has long passed, and the people are still welcome.
    for (std::size_t index = 0; index < people.size(); ++index) {
        people[index].send(typed[index].second);
        EXPECT_EQ(people[index].receiveThrough("\r\n"), "Welcome foo\r\n");
    }
    in.setReader(echo);
    connect();
    send(out, "still served");
    EXPECT_TRUE(eventually([this] { return echo.size() == 1; }));
}

TEST_F(SilentPeerTest, APortClosesTheHandshakesBeyondItsCap) {
    constexpr std::size_t kBeyond = 8;
    std::vector<PlainSocket> waiting;
    for (std::size_t index = 0; index < peer::kMostSlowHandshakes + kBeyond; ++index) {
        waiting.push_back(PlainSocket::connectTo(in.where().getPort()));
        // Nothing, part of a typed header, or a name-server request that has not come, whole or in part.
        waiting.back().send(std::array{"", "CONN", "NAME_SER", "NAME_SERVER li"}[index % 4]);
    }
    EXPECT_TRUE(eventually([&] { return countHungUp(waiting) >= kBeyond; }));
    EXPECT_EQ(countHungUp(waiting), kBeyond);

    // The others may take their minute. A program that stops after its first bytes is cut off at its deadline,
    // seconds later, and on its way may push one more of the oldest out.
    const PlainSocket program = PlainSocket::connectTo(in.where().getPort());
    program.send(framed(7908));
    EXPECT_EQ(program.receiveAll(), "");
    EXPECT_GE(countHungUp(waiting), kBeyond);
    EXPECT_LE(countHungUp(waiting), kBeyond + 1);

    in.setReader(echo);
    connect();
    send(out, "still served");
    EXPECT_TRUE(eventually([this] { return echo.size() == 1; }));
}

/// A program over a carrier that asks no name server on its way sends its whole start at once, so one that stops after
/// its first bytes counts toward the cap after a second, as any other start, and not only at its own deadline.
TEST_F(SilentPeerTest, ProgramsThatStopAfterTheirFirstBytesCountTowardTheCapAfterASecond) {
    constexpr std::size_t kBeyond = 8;
    std::vector<PlainSocket> programs;
    const std::string said = stderrOf([&] {
        for (std::size_t index = 0; index < peer::kMostSlowHandshakes + kBeyond; ++index) {
            programs.push_back(PlainSocket::connectTo(in.where().getPort()));
            programs.back().send(index % 2 == 0 ? framed(7908) : framed(7908) + ints({3}) + "/a");
        }
        // Those that the cap leaves are cut off at their deadline.
        EXPECT_TRUE(eventually([&] { return countHungUp(programs) == programs.size(); }));
    });
    std::size_t closedForTheCap = 0;
    for (std::size_t at = said.find(" s in its handshake: more than "); at != std::string::npos;
         at = said.find(" s in its handshake: more than ", at + 1)) {
        ++closedForTheCap;
    }
    EXPECT_EQ(closedForTheCap, kBeyond) << said;
}

/// A sender over "shmem" that is about to meet the port on its second connection has sent its whole start, though the
/// port's side of the handshake has moved on to another stream meanwhile.
TEST_F(SilentPeerTest, ASharedMemorySenderAboutToMeetOutlastsStartsThatSentNothing) {
    const PlainSocket sender = PlainSocket::connectTo(in.where().getPort());
    ASSERT_TRUE(sender.send(framed(7791) + senderName("/s")));
    // The port tells it where to meet, and waits for it there.
    ASSERT_EQ(sender.receive(8).size(), 8U);
    constexpr std::size_t kBeyond = 2;
    std::vector<PlainSocket> silent;
    const std::string said = stderrOf([&] {
        for (std::size_t index = 0; index < peer::kMostSlowHandshakes + kBeyond - 1; ++index) {
            silent.push_back(PlainSocket::connectTo(in.where().getPort()));
        }
        EXPECT_TRUE(eventually([&] { return countHungUp(silent) == kBeyond; }));
    });
    EXPECT_EQ(said.find(concat(":", sender.getLocalPort(), " after ")), std::string::npos) << said;
}

TEST_F(SilentPeerTest, SendersWaitingOnTheirNameServerOutlastTheCapAndThoseThatSentLeastGoFirst) {
    // Senders over "mcast" send their first bytes and name at once, and their group once the name server has given it.
    constexpr std::size_t kSenders = 40;
    std::vector<PlainSocket> senders;
    for (std::size_t index = 0; index < kSenders; ++index) {
        senders.push_back(PlainSocket::connectTo(in.where().getPort()));
        senders.back().send(framed(7778) + senderName(concat("/m", index)));
    }
    const PlainSocket person = PlainSocket::connectTo(in.where().getPort());
    person.send("CONNECT /an");
    // Beside the person, more starts than the cap that have sent less: nothing, or part of a typed header.
    constexpr std::size_t kBeyond = 3;
    std::vector<PlainSocket> stalled;
    for (std::size_t index = 0; index < peer::kMostSlowHandshakes + kBeyond - 1; ++index) {
        stalled.push_back(PlainSocket::connectTo(in.where().getPort()));
        stalled.back().send(index % 2 == 0 ? "CONN" : "");
    }
    const auto hungUp = [](const std::vector<PlainSocket>& sockets) {
        std::vector<std::size_t> gone;
        for (std::size_t index = 0; index < sockets.size(); ++index) {
            if (sockets[index].hasHungUp()) {
                gone.push_back(index);
            }
        }
        return gone;
    };
    ASSERT_TRUE(eventually([&] { return hungUp(stalled).size() >= kBeyond; }));
    const std::vector<std::size_t> closed = hungUp(stalled);
    EXPECT_EQ(closed.size(), kBeyond);
    EXPECT_TRUE(std::ranges::all_of(closed, [](std::size_t index) { return index % 2 == 1; })) << "sent something";
    EXPECT_EQ(hungUp(senders), std::vector<std::size_t>{});
    EXPECT_FALSE(person.hasHungUp());

    // The name server answers, and every sender becomes an input.
    for (std::size_t index = 0; index < kSenders; ++index) {
        const auto group = static_cast<char>(index);
        senders[index].send(std::string{'\xE0', '\x03', '\x01', '\x01', '\x2B', group});
    }
    EXPECT_TRUE(eventually([&] {
        Reports description;
        in.getReport(description);
        return std::ranges::count_if(description.lines(), [](const std::string& line) {
                   return line.find("from /m") != std::string::npos;
               }) == static_cast<std::ptrdiff_t>(kSenders);
    }));
    person.send("a\r\n");
    EXPECT_EQ(person.receiveThrough("\r\n"), "Welcome /ana\r\n");
}

/// Points this process at a name server that is a line server of the test's.
class NameServerScript : public testing::Test {
protected:
    void use(const Address& server) {
        setenv("VORN_CONF", folder.path().c_str(), 1);
        folder.write("vorn.conf", concat(server.getName(), ' ', server.getPort()));
        NameClient::getNameClient().updateAddress();
    }

    const TempFolder folder;
};

TEST_F(NameServerScript, ASilentOneFailsEveryRequest) {
    const PlainListener silent;
    use(silent.getAddress());
    Port port;
    EXPECT_FALSE(port.open("/p"));
    EXPECT_EQ(NameClient::getNameClient().send("NAME_SERVER list"), "");
    EXPECT_FALSE(Network::queryName("/p").isValid());
}

TEST_F(NameServerScript, APortOpensThoughTheAnnouncementIsNeverAnswered) {
    std::mutex mutex;
    NameServer registry;
    const LineServer server([&](const std::string& line) {
        if (line.starts_with("NAME_SERVER")) {
            const std::lock_guard lock(mutex);
            return LineServer::Answer{NameServer::ensureTerminated(registry.apply(line, {"127.0.0.1", 0})) + "\r\n"};
        }
        // The announcement is greeted, and then gets a line that is not an answer.
        return LineServer::Answer{line.starts_with("CONNACK ") ? "Welcome\r\n" : "what?\r\n"};
    });
    use(server.address());
    Port port;
    const std::string said = stderrOf([&] { EXPECT_TRUE(port.open("/p")); });
    EXPECT_THAT(said, testing::HasSubstr("vorn: The name server did not answer the announcement of /p; the port is "
                                         "open all the same\n"));
    EXPECT_THAT(said, testing::Not(testing::HasSubstr("cannot connect")));
    EXPECT_TRUE(Network::queryName("/p").isValid());
    port.close();
    EXPECT_FALSE(Network::queryName("/p").isValid());
}

} // namespace
} // namespace vorn::test
