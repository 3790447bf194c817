#include "PortPair.h"
#include "support/Capture.h"

#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/Text.h>

namespace vorn::test {
namespace {

using namespace os;
using impl::concat;
namespace peer = impl::peer;

class EndlessInputTest : public testing::Test {
protected:
    EndlessInputTest() {
        port.setReader(echo);
        EXPECT_TRUE(port.open("/in"));
    }

    LocalNetwork network;
    Echo echo;
    Port port;
};

TEST_F(EndlessInputTest, EachReadStopsAtItsBoundDropsThePeerOnceAndThePortServesOn) {
    const struct {
        const char* what;
        std::string start;
        std::size_t bound;
    } cases[] = {
        {"its first line", "CONNECT ", peer::kMaxProtocolLine},
        {"a text message", "CONNECT person\r\nd\r\n(1 2\r\n", peer::kMaxTextMessage},
        {"a line of its request", "GET /", peer::kMaxProtocolLine},
        {"a line of its request", "GET / HTTP/1.1\r\nHost: ", peer::kMaxProtocolLine},
        {"a request line", "NAME_SERVER query ", peer::kMaxProtocolLine},
        {"the form it announced",
         "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 2000000000\r\n\r\n",
         peer::kMaxFormBody},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.start);
        int from = 0;
        const std::string log = stderrOf([&] {
            const PlainSocket flood = PlainSocket::connectTo(port.where().getPort());
            from = flood.getLocalPort();
            flood.send(each.start);
            EXPECT_TRUE(floodUntilDropped(flood, 2 * each.bound + (8 << 20)));
        });
        EXPECT_EQ(log.find("Dropped the connection from "), log.rfind("Dropped the connection from ")) << log;
        // Named by where it is, whatever name it claimed.
        EXPECT_THAT(log, testing::HasSubstr(
                             concat("tcp://127.0.0.1:", from, ": ", each.what, " went past ", each.bound, " bytes")));

        const PlainSocket terminal = typeTo(port);
        terminal.send("d\r\nafter\r\n");
        EXPECT_TRUE(eventually([&] { return echo.size() > 0 && echo.lines().back() == "after"; }));
    }
}

TEST_F(EndlessInputTest, ALineUpToItsBoundStillArrives) {
    const std::string longest(peer::kMaxProtocolLine - 2, 'n');
    const PlainSocket terminal = PlainSocket::connectTo(port.where().getPort());
    terminal.send("CONNECT " + longest + "\r\n");
    EXPECT_EQ(terminal.receiveThrough("\r\n"), "Welcome " + longest + "\r\n");
}

} // namespace
} // namespace vorn::test
