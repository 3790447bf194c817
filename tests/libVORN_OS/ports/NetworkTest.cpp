#include <vorn/os/Network.h>

#include "support/Capture.h"
#include "support/LineServer.h"
#include "support/TempFolder.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PortAdmin.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <map>

namespace vorn::os::impl {
namespace {

using test::LineServer;
using testing::ElementsAre;
using testing::HasSubstr;

/// Stands in for the port /a, which gives the listed answers and is silent otherwise.
class ScriptedPort {
public:
    explicit ScriptedPort(std::map<std::string, LineServer::Answer> answers)
        : answers(std::move(answers)), server([this](const std::string& line) { return answer(line); }) {
        NameClient::getNameClient().registerName("/a", server.address());
    }

    Contact contact() const { return server.address().toContact(); }

    std::vector<std::string> heard() const {
        std::vector<std::string> lines = server.heard();
        for (std::string& line : lines) {
            std::erase(line, '\r');
        }
        return lines;
    }

private:
    LineServer::Answer answer(std::string line) {
        std::erase(line, '\r');
        return answers[line];
    }

    std::map<std::string, LineServer::Answer> answers;
    LineServer server;
};

class NetworkTest : public testing::Test {
protected:
    NetworkTest() { Network::setLocalMode(true); }
    ~NetworkTest() override { Network::setLocalMode(false); }

    Bottle request{"get 1"};
    Bottle reply{"untouched"};
};

TEST_F(NetworkTest, ConnectSucceedsOnlyWhenThePortAddsTheOutput) {
    const ScriptedPort port({{"CONNECT admin", {"Welcome admin\r\n"}},
                             {"/b", {"Added output connection\r\n"}},
                             {"/udp://b", {"Added output connection\r\n"}},
                             {"/c", {"Cannot find port\r\n"}},
                             {"q", {"", true}}});
    EXPECT_EQ(test::stderrOf([] { EXPECT_TRUE(Network::connect("/a", "b", nullptr, false)); }),
              "Added output connection\n");
    EXPECT_EQ(test::stderrOf([] { EXPECT_TRUE(Network::connect("/a", "/b")); }), "");
    EXPECT_TRUE(Network::connect("/a", "b", "udp"));
    EXPECT_FALSE(Network::connect("/a", "/c"));
    EXPECT_FALSE(Network::connect("/a", "/unanswered"));
}

TEST_F(NetworkTest, DisconnectReportsDeliveryOnly) {
    const ScriptedPort port({{"CONNECT admin", {"Welcome admin\r\n"}}, {"q", {"Could not find it\r\n"}}});
    EXPECT_TRUE(Network::disconnect("/a", "b"));
    EXPECT_EQ(PortAdmin::disconnectInput("/a", "/c", true), 0);

    // A name must not smuggle in a second command.
    EXPECT_FALSE(Network::disconnect("/a", "/b\n/spy"));
    EXPECT_FALSE(Network::connect("/a", "/b", "tcp\n!/c\n"));
    EXPECT_THAT(port.heard(), ElementsAre("CONNECT admin", "!b", "q", "CONNECT admin", "~/c", "q"));
}

TEST_F(NetworkTest, SaysWhyARequestWasNotDelivered) {
    const auto complaint = [](const char* source) {
        return test::stderrOf([=] { EXPECT_FALSE(Network::disconnect(source, "/b", false)); });
    };
    EXPECT_EQ(complaint("/unknown"), "Cannot find port named /unknown\n");
    NameClient::getNameClient().registerName("/dead", {"127.0.0.1", 1});
    EXPECT_EQ(complaint("/dead"), "Cannot connect to port named /dead at tcp://127.0.0.1:1\n");
    const ScriptedPort stranger(std::map<std::string, LineServer::Answer>{{"q", {"", true}}});
    EXPECT_EQ(complaint("/a"), "Cannot make connection\n");
}

TEST_F(NetworkTest, ACommandThatIsGreetedButNeverAnsweredFails) {
    const ScriptedPort port(std::map<std::string, LineServer::Answer>{{"CONNECT admin", {"Welcome admin\r\n"}}});
    EXPECT_EQ(test::stderrOf([] { EXPECT_FALSE(Network::disconnect("/a", "/b", false)); }),
              "No answer from port named /a\n");
}

TEST_F(NetworkTest, WriteBringsTheReplyIfThereIsOne) {
    const ScriptedPort port(
        {{"CONNACK anon", {"Welcome anon\r\n"}}, {"get 1", {"is 42\r\n<ACK>\r\n"}}, {"set 1", {"<ACK>\r\n"}}});
    Bottle order("set 1");
    EXPECT_TRUE(Network::write(port.contact(), order, reply, true));
    EXPECT_EQ(reply.toString(), "untouched");
    EXPECT_TRUE(Network::write("/a", request, reply));
    EXPECT_EQ(reply.toString(), "is 42");
    EXPECT_THAT(port.heard(), ElementsAre("CONNACK anon", "a", "set 1", "CONNACK anon", "d", "get 1"));
}

TEST_F(NetworkTest, WriteFailsAtWhicheverStepGoesWrong) {
    const auto complaint = [&](const char* name) {
        return test::stderrOf([&] { EXPECT_FALSE(Network::write(name, request, reply)); });
    };
    EXPECT_THAT(complaint("/unknown"), HasSubstr("could not find port"));
    NameClient::getNameClient().registerName("/dead", {"127.0.0.1", 1});
    EXPECT_THAT(complaint("/dead"), HasSubstr("cannot connect to port"));

    const ScriptedPort ungreeting(std::map<std::string, LineServer::Answer>{{"CONNACK anon", {"", true}}});
    EXPECT_THAT(complaint("/a"), HasSubstr("cannot connect to port"));
    const ScriptedPort dying({{"CONNACK anon", {"Welcome anon\r\n"}}, {"get 1", {"", true}}});
    EXPECT_THAT(complaint("/a"), HasSubstr("could not write to connection"));

    EXPECT_EQ(test::stderrOf([&] { EXPECT_FALSE(Network::write(dying.contact(), request, reply, false, true)); }), "");
    EXPECT_EQ(reply.toString(), "untouched");
}

TEST_F(NetworkTest, IsConnectedLooksForTheExactName) {
    const ScriptedPort port({{"CONNACK anon", {"Welcome anon\r\n"}}, {"[list] [out]", {"\"/c\" \"/b\"\r\n<ACK>\r\n"}}});
    EXPECT_EQ(test::stdoutOf([] {
                  EXPECT_TRUE(Network::isConnected("/a", "/b", false));
                  EXPECT_FALSE(Network::isConnected("/a", "b", false));
                  EXPECT_FALSE(Network::isConnected("/unknown", "/b"));
              }),
              "Connection from /a to /b found\nNo connection from /a to b found\n");
    EXPECT_EQ(port.heard().at(1), "a");
}

TEST_F(NetworkTest, TheNetworkIsUpWhenTheNamespaceIsRegistered) {
    const test::TempFolder folder;
    setenv("VORN_CONF", folder.path().c_str(), 1);
    folder.write("vorn_namespace.conf", "/lab");
    folder.write("_lab.conf", "127.0.0.1 1");
    NameClient::getNameClient().registerName("/root");
    EXPECT_FALSE(Network::checkNetwork());
    NameClient::getNameClient().registerName("/lab");
    EXPECT_TRUE(Network::checkNetwork());

    EXPECT_TRUE(Network::setLocalMode(false));
    NameClient::getNameClient().updateAddress();
    EXPECT_EQ(Network::getNameServerContact().getPort(), 1);
    EXPECT_FALSE(Network::checkNetwork());
}

TEST_F(NetworkTest, StartsOnceInAProcess) {
    setenv("VORN_VERBOSE", "2", 1);
    const std::string first = test::stderrOf([] {
        const Network network;
        const Network again;
        Network::init();
    });
    EXPECT_THAT(first, HasSubstr("VORN_VERBOSE environment variable is set"));
    EXPECT_EQ(first.find("VORN_VERBOSE"), first.rfind("VORN_VERBOSE")) << first;
    EXPECT_TRUE(Logger::get().isShown(Logger::LEVEL_DEBUG));

    Logger::get().setVerbosity(0);
    setenv("VORN_VERBOSE", "3", 1);
    EXPECT_EQ(test::stderrOf([] { const Network later; }), "");
    EXPECT_FALSE(Logger::get().isShown(Logger::LEVEL_DEBUG));
}

} // namespace
} // namespace vorn::os::impl
