#include "support/Capture.h"
#include "support/VirtualClock.h"
#include "support/Waiting.h"

#include <vorn/os/impl/FallbackNameClient.h>
#include <vorn/os/impl/FallbackNameServer.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/PeerLimits.h>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace os::impl;
using namespace std::chrono_literals;

TEST(Fallback, ServerAnswersRequestsToTheWholeGroupAndNothingElse) {
    NameServer registry;
    registry.registerName("/root", {"10.0.0.1", 10000});
    FallbackNameServer server(registry);
    ASSERT_TRUE(server.start());
    BootstrapGroup member;
    member.join();

    member.sendLine("query /root");
    EXPECT_EQ(member.readLine(), "query /root");
    member.sendLine("NAME_SERVER query /root");
    std::vector<std::string> heard{member.readLine(), member.readLine(), member.readLine()};
    std::erase(heard, "NAME_SERVER query /root");
    EXPECT_EQ(heard, (std::vector<std::string>{"registration name /root ip 10.0.0.1 port 10000 type tcp",
                                               "*** end of message"}));

    EXPECT_EQ(FallbackNameClient::seek(), Address("10.0.0.1", 10000, "tcp", "/root"));
    server.close();
    EXPECT_FALSE(server.isRunning());
}

TEST(Fallback, ALineThatGoesPastItsBoundIsDroppedWithALineInTheLog) {
    BootstrapGroup member;
    member.join();
    member.sendLine(std::string(peer::kMaxProtocolLine, 'x'));
    member.sendLine("NAME_SERVER query /root");
    std::string line = "not read";
    EXPECT_EQ(
        stderrOf([&] { line = member.readLine(); }),
        "vorn: Dropped a line heard on the multicast group at mcast://224.2.1.1:10001: it went past 65536 bytes\n");
    EXPECT_EQ(line, "");
    EXPECT_EQ(member.readLine(), "NAME_SERVER query /root");
}

TEST(Fallback, ClientTakesOnlyItsOwnNamespaceAndGivesUpAfterFiveOtherLines) {
    BootstrapGroup others;
    others.join();
    // The first of the other lines is the client's own question.
    for (const auto& [noise, found] : {std::pair{3, true}, {4, false}}) {
        FallbackNameClient client;
        ASSERT_TRUE(client.start());
        for (int line = 0; line < noise; ++line) {
            others.sendLine(line == 0 ? "registration broken" : "registration name /lab ip 10.0.0.9 port 9 type tcp");
        }
        others.sendLine("registration name /root ip 10.0.0.1 port 10000 type tcp");
        ASSERT_TRUE(eventually([&] { return !client.isRunning(); }));
        EXPECT_EQ(client.getAddress(), found ? Address("10.0.0.1", 10000, "tcp", "/root") : Address());
    }
}

TEST(Fallback, SearchWithoutAServerTriesThreeTimes) {
    VirtualClock clock;
    const std::string shown = stderrOf([&] { EXPECT_FALSE(FallbackNameClient::seek(clock).isValid()); });
    const std::string bar = std::string(40, '+') + '\n';
    std::string expected;
    for (const int attempt : {1, 2, 3}) {
        expected += concat("vorn: Polling for name server (using multicast), try ", attempt, " of max 3\n", bar, bar,
                           "vorn: No response to search for server\n");
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(clock.elapsed(), 2250ms);
}

} // namespace
} // namespace vorn::test
