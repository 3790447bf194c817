// A peer that takes a connection and then says nothing, as a stopped process does, costs each call a deadline and no
// more. Without one, these tests would hang until the test runner's time limit.

#include "PortPair.h"
#include "support/Capture.h"
#include "support/LineServer.h"
#include "support/TempFolder.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/Text.h>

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

TEST_F(SilentPeerTest, APortClosesConnectionsThatNeverSendTheirHeader) {
    std::vector<PlainSocket> mute;
    for (const std::string_view start : {"", "", "CONN", "VO"}) {
        mute.push_back(PlainSocket::connectTo(in.where().getPort()));
        mute.back().send(start);
    }
    for (const PlainSocket& socket : mute) {
        EXPECT_EQ(socket.receiveAll(), "");
    }

    in.setReader(echo);
    connect();
    send(out, "still served");
    EXPECT_TRUE(eventually([this] { return echo.size() == 1; }));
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
    EXPECT_TRUE(port.open("/p"));
    EXPECT_TRUE(Network::queryName("/p").isValid());
    port.close();
    EXPECT_FALSE(Network::queryName("/p").isValid());
}

} // namespace
} // namespace vorn::test
