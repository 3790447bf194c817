#include <vorn/os/impl/NameClient.h>

#include "support/Capture.h"
#include "support/LineServer.h"
#include "support/PlainSocket.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/NameServer.h>

#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <future>

namespace vorn::os::impl {
namespace {

using test::LineServer;
using testing::ElementsAre;
using testing::HasSubstr;

const Address kNobody("127.0.0.1", 1);

LineServer::Script answering(const std::string& bytes, bool hangUp = false) {
    return [=](const std::string& /*line*/) { return LineServer::Answer{bytes, hangUp}; };
}

class NameClientTest : public testing::Test {
protected:
    NameClientTest() {
        setenv("VORN_CONF", folder.path().c_str(), 1);
        configure(server.address());
    }

    void configure(const Address& address) {
        folder.write("vorn.conf", concat(address.getName(), ' ', address.getPort()));
    }

    test::TempFolder folder;
    NameServer registry;
    LineServer server{[this](const std::string& line) {
        return LineServer::Answer{NameServer::ensureTerminated(registry.apply(line, {"10.0.0.2", 1})) + "\r\n"};
    }};
    NameClient client;
};

TEST_F(NameClientTest, RegistersWithItsPropertiesQueriesAndUnregisters) {
    const Address expected("10.0.0.2", 10002, "tcp", "/tmp/port/1");
    EXPECT_EQ(client.registerName(""), expected);
    EXPECT_EQ(client.queryName("/tmp/port/1"), expected);
    EXPECT_FALSE(client.unregisterName("/tmp/port/1").isValid());
    EXPECT_FALSE(client.queryName("/tmp/port/1").isValid());
    EXPECT_THAT(server.heard(),
                ElementsAre("NAME_SERVER register ...",
                            "NAME_SERVER set /tmp/port/1 offers tcp text text_ack udp mcast shmem name_ser",
                            "NAME_SERVER set /tmp/port/1 accepts tcp text text_ack udp mcast shmem name_ser",
                            "NAME_SERVER set /tmp/port/1 ips 127.0.0.1",
                            concat("NAME_SERVER set /tmp/port/1 process ", getpid()), "NAME_SERVER query /tmp/port/1",
                            "NAME_SERVER unregister /tmp/port/1", "NAME_SERVER query /tmp/port/1"));
}

TEST_F(NameClientTest, LeavesOpenWhatTheSuggestionLeavesOpen) {
    EXPECT_EQ(client.registerName("/x", {"", 0, "udp"}), Address("10.0.0.2", 10002, "udp", "/x"));
    EXPECT_EQ(client.registerName("/y", {"there", 77, ""}), Address("there", 77, "tcp", "/y"));
    EXPECT_THAT(server.heard(),
                testing::IsSupersetOf({"NAME_SERVER register /x udp ... ...", "NAME_SERVER register /y ... there 77"}));
}

TEST_F(NameClientTest, RefusesWordsThatWouldChangeTheRequest) {
    registry.registerName("/a", {"there", 77});
    for (const std::string& word : std::vector<std::string>{"/a b", "/a\nNAME_SERVER gc", "/\ta", {"/a\0b", 4}}) {
        EXPECT_FALSE(client.queryName(word).isValid());
        EXPECT_FALSE(client.registerName(word).isValid());
        EXPECT_FALSE(client.registerName("/b", {word, 0}).isValid());
        EXPECT_FALSE(client.registerName("/b", {"there", 0, word}).isValid());
        client.unregisterName(word);
    }
    EXPECT_THAT(server.heard(), testing::IsEmpty());
}

TEST_F(NameClientTest, EveryRequestReturns) {
    EXPECT_EQ(client.send("NAME_SERVER query"), "need at least one argument\n*** end of message\n");
    EXPECT_EQ(client.send("NAME_SERVER bot list"), "ports\n*** end of message\n");
    EXPECT_THAT(client.send("NAME_SERVER route"), testing::EndsWith("desirability)*** end of message\n"));

    // A backslash at the end of a line continues it, in either direction.
    EXPECT_EQ(client.send(R"(NAME_SERVER set /a key value\)"), "port /a property key = value*** end of message\n");
    EXPECT_EQ(server.heard().back(), R"(NAME_SERVER set /a key value\ )");
}

TEST_F(NameClientTest, ReadsUpToTheEndLineOrNotAtAll) {
    const LineServer talker(answering("first\r\n*\n**\nbeyond\n"));
    configure(talker.address());
    EXPECT_EQ(client.send("one"), "first\n*\n**\n");
    EXPECT_EQ(client.send("two", false), "");
    EXPECT_TRUE(test::eventually([&] { return talker.heard().size() == 2; }));
}

TEST_F(NameClientTest, TakesALongAnswerButNotAnEndlessOne) {
    // Longer than a protocol line, as a list of many ports is.
    const std::string longAnswer = std::string(80000, 'x') + "\n*** end of message\n";
    const LineServer talker(answering(longAnswer));
    configure(talker.address());
    EXPECT_EQ(client.send("NAME_SERVER list"), longAnswer);

    // The request's deadline may end the answer first on a slow machine; either way little of it is taken.
    const test::PlainListener endless;
    configure(endless.getAddress());
    NameClient asking;
    std::future<std::string> reply = std::async(std::launch::async, [&] { return asking.send("NAME_SERVER list"); });
    const test::PlainSocket server = endless.accept();
    server.receiveThrough("\n");
    EXPECT_TRUE(test::floodUntilDropped(server, 128 << 20));
    EXPECT_EQ(reply.get(), "");
}

TEST_F(NameClientTest, ExtractsOnlyAWholeRegistration) {
    EXPECT_EQ(NameClient::extractAddress("registration name /a ip 10.0.0.2 port 10002 type udp more\n"),
              Address("10.0.0.2", 10002, "udp", "/a"));
    EXPECT_FALSE(NameClient::extractAddress("registration name /a ip 10.0.0.2 port 10002 type").isValid());
    EXPECT_FALSE(NameClient::extractAddress("something name /a ip 10.0.0.2 port 10002 type tcp").isValid());
}

TEST_F(NameClientTest, ReadsTheConfigurationOnceAndSaysWhenThereIsNoServer) {
    folder.write("vorn.conf", "");
    const auto query = [&] { EXPECT_FALSE(client.queryName("/a").isValid()); };
    EXPECT_THAT(test::stderrOf(query), HasSubstr("Cannot find name server"));

    configure(server.address());
    EXPECT_THAT(test::stderrOf(query),
                testing::AllOf(testing::Not(HasSubstr("Cannot find")), HasSubstr("No connection to nameserver"),
                               HasSubstr("*** try running: vorn detect ***")));
    EXPECT_TRUE(client.updateAddress());
    EXPECT_EQ(client.getAddress(), server.address());
}

TEST_F(NameClientTest, SearchesAndSavesOnlyWhenAllowed) {
    registry.registerName("/a", {"there", 77});
    for (const bool save : {false, true}) {
        configure(kNobody);
        NameClient seeker([&] { return server.address(); });
        EXPECT_FALSE(seeker.queryName("/a").isValid());
        EXPECT_FALSE(seeker.wasScanned());

        seeker.enableScan();
        if (save) {
            seeker.enableSave();
        }
        EXPECT_TRUE(seeker.queryName("/a").isValid());
        EXPECT_TRUE(seeker.wasScanned());
        EXPECT_EQ(seeker.wasSaved(), save);
        EXPECT_EQ(seeker.getAddress(), server.address());
        NameConfig config;
        config.fromFile();
        EXPECT_EQ(config.getAddress(), save ? server.address() : kNobody);
    }
}

TEST_F(NameClientTest, DoesNotClaimToHaveSavedWhatItCouldNot) {
    setenv("VORN_CONF", folder.path("vorn.conf/below").c_str(), 1);
    NameClient seeker([&] { return server.address(); });
    seeker.enableScan();
    seeker.enableSave();
    EXPECT_EQ(seeker.send("NAME_SERVER announce"), "ok\n*** end of message\n");
    EXPECT_FALSE(seeker.wasSaved());
}

TEST_F(NameClientTest, AsksOnceMoreWhenTheServerHangsUp) {
    const LineServer quitter(answering("partial\ncut", true));
    configure(quitter.address());
    Address found = quitter.address();
    NameClient seeker([&] { return found; });
    EXPECT_EQ(seeker.send("NAME_SERVER announce"), "");

    seeker.enableScan();
    EXPECT_EQ(seeker.send("NAME_SERVER announce"), "partial\npartial\n");
    found = server.address();
    EXPECT_EQ(seeker.send("NAME_SERVER announce"), "partial\nok\n*** end of message\n");
}

TEST_F(NameClientTest, GivesUpOnAServerThatStaysSilentAndSearchesIfAllowed) {
    const LineServer silent(answering(""));
    configure(silent.address());
    NameClient seeker([&] { return server.address(); });
    const std::string said = test::stderrOf([&] { EXPECT_EQ(seeker.send("NAME_SERVER announce"), ""); });
    // A server that is up but silent is not taken for one that is not there.
    EXPECT_EQ(said, concat("vorn: The name server at ", silent.address().toString(),
                           " did not answer in time\nvorn: No connection to nameserver\n"
                           "vorn: *** try running: vorn detect ***\n"));

    seeker.enableScan();
    EXPECT_EQ(seeker.send("NAME_SERVER announce"), "ok\n*** end of message\n");
    EXPECT_EQ(seeker.getAddress(), server.address());
}

TEST_F(NameClientTest, LocalModeNeedsNoServer) {
    EXPECT_FALSE(client.setLocalMode(true));
    EXPECT_EQ(client.registerName("/a"), Address("127.0.0.1", 10002, "tcp", "/a"));
    client.registerName("/b");
    EXPECT_EQ(client.send("NAME_SERVER route /a /b", false), "port /a route /b = shmem://b\n*** end of message\n");
    EXPECT_THAT(server.heard(), testing::IsEmpty());

    EXPECT_TRUE(client.setLocalMode(false));
    EXPECT_FALSE(client.queryName("/a").isValid());
    EXPECT_EQ(server.heard().size(), 1U);
}

TEST_F(NameClientTest, ThreadsShareOneClientFromItsFirstUse) {
    for (const bool local : {true, false}) {
        client.setLocalMode(local);
        std::vector<int> ports(8);
        std::vector<std::jthread> threads;
        threads.reserve(ports.size());
        for (int& port : ports) {
            threads.emplace_back([&] { port = client.registerName("").getPort(); });
        }
        threads.clear();
        EXPECT_THAT(ports, testing::UnorderedElementsAre(10002, 10012, 10022, 10032, 10042, 10052, 10062, 10072));
    }
}

} // namespace
} // namespace vorn::os::impl
