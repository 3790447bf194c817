#include <vorn/os/impl/NameServer.h>

#include "support/Capture.h"

#include <gmock/gmock.h>

#include <set>
#include <thread>

namespace vorn::os::impl {
namespace {

const std::string kEnd = "*** end of message";

class RecordingServer : public NameServer {
public:
    using NameServer::NameServer;

    std::string ask(std::string_view command) { return apply(concat("NAME_SERVER ", command), {"10.0.0.5", 4242}); }
    Address add(const std::string& name, const Address& suggestion = {}) {
        return registerName(name, suggestion, "host");
    }

    std::vector<std::string> events;

private:
    void onEvent(Bottle& event) override { events.push_back(event.toString()); }
};

struct Exchange {
    std::string command;
    std::string reply;
};

void expectDialogue(RecordingServer& server, const std::vector<Exchange>& dialogue) {
    for (const auto& [command, reply] : dialogue) {
        EXPECT_EQ(server.ask(command), reply) << command;
    }
}

const Address kAnyGroup("...", 0, "mcast");

TEST(NameRegistry, ReusesWhatWasGivenBackLatestFirst) {
    RecordingServer server;
    EXPECT_EQ(server.add("..."), Address("host", 10002, "tcp", "/tmp/port/1"));
    EXPECT_EQ(server.add("..."), Address("host", 10012, "tcp", "/tmp/port/2"));
    EXPECT_EQ(server.add("..."), Address("host", 10022, "tcp", "/tmp/port/3"));
    EXPECT_EQ(server.registerName("/far", {}, "other").getPort(), 10002);

    EXPECT_FALSE(server.unregisterName("/tmp/port/1").isValid());
    server.unregisterName("/tmp/port/2");
    EXPECT_EQ(server.add("..."), Address("host", 10012, "tcp", "/tmp/port/2"));
    EXPECT_EQ(server.add("..."), Address("host", 10002, "tcp", "/tmp/port/1"));

    server.add("/own", {"host", 7000});
    server.unregisterName("/own");
    EXPECT_EQ(server.add("/next").getPort(), 10032);
}

TEST(NameRegistry, RegisteringAgainTakesTheNameOver) {
    RecordingServer server;
    server.ask("set /a early 1");
    const Address first = server.add("/a");
    EXPECT_EQ(server.ask("bot get /a early"), "1");
    EXPECT_EQ(server.add("/a"), first);
    EXPECT_EQ(server.ask("get /a early"), "port /a property early = \n" + kEnd);
    server.unregisterName("/unknown");
    EXPECT_THAT(server.events, testing::ElementsAre("[add] \"/a\"", "[del] \"/a\"", "[add] \"/a\""));
}

TEST(NameRegistry, GuessesThatAnUnknownRequesterIsLocal) {
    NameServer server;
    EXPECT_THAT(test::stderrOf([&] { EXPECT_EQ(server.registerName("/a").getName(), "127.0.0.1"); }),
                testing::HasSubstr("remote machine name was not found!  can only guess it is local..."));
}

TEST(NameRegistry, NeverChoosesWhatIsInUse) {
    RecordingServer server;
    server.add("/tmp/port/1", {"host", 10002});
    server.add("/twin", {"host", 10002});
    server.unregisterName("/twin");
    EXPECT_EQ(server.add("..."), Address("host", 10012, "tcp", "/tmp/port/2"));

    // Taking the name over gives its name and number back, although they stay in use.
    server.add("/tmp/port/2", {"host", 10012});
    EXPECT_EQ(server.add("..."), Address("host", 10022, "tcp", "/tmp/port/3"));

    server.add("/group", {"224.1.1.1", 5000, "mcast"});
    EXPECT_EQ(server.add("/other", kAnyGroup).getName(), "224.1.1.2");
}

TEST(NameRegistry, FailsCleanlyWhenThePortNumbersRunOut) {
    RecordingServer server(65515);
    server.add("/own", {"host", 65525});
    EXPECT_EQ(server.add("/a").getPort(), 65515);
    EXPECT_EQ(server.add("/b").getPort(), 65535);

    const std::string listing = server.ask("list");
    server.events.clear();
    EXPECT_FALSE(server.add("...").isValid());
    EXPECT_EQ(server.ask("register /c tcp host"), "No free address is left for /c\n" + kEnd);
    EXPECT_EQ(server.ask("list"), listing);
    EXPECT_THAT(server.events, testing::IsEmpty());

    server.unregisterName("/own");
    EXPECT_EQ(server.add("..."), Address("host", 65525, "tcp", "/tmp/port/1"));
    EXPECT_FALSE(RecordingServer(65536).add("/a").isValid());
}

TEST(NameRegistry, HandsOutEveryMulticastGroupOnce) {
    RecordingServer server;
    std::vector<Address> groups;
    groups.reserve(255 * 255);
    for (int i = 0; i < 255 * 255; ++i) {
        groups.push_back(server.add(concat("/", i), kAnyGroup));
    }
    EXPECT_EQ(groups[0], Address("224.1.1.1", 10002, "mcast", "/0"));
    EXPECT_EQ(groups[254].getName(), "224.1.1.255");
    EXPECT_EQ(groups[255], Address("224.1.2.1", 10002, "mcast", "/255"));
    EXPECT_EQ(groups.back().getName(), "224.1.255.255");
    EXPECT_FALSE(server.add("/more", kAnyGroup).isValid());

    EXPECT_EQ(test::stdoutOf([&] { server.unregisterName("/257"); }), "Releasing 224.1.2.3 257  1:2\n");
    EXPECT_EQ(server.add("/more", kAnyGroup), Address("224.1.2.3", 10002, "mcast", "/more"));
}

TEST(NameRegistry, FindsAPortOnAChosenNetwork) {
    RecordingServer server;
    const Address stored = server.add("/a");
    server.ask("set /a ips 127.0.0.1 10.0.0.9 10.0.0.10");
    EXPECT_EQ(server.queryName("/net=10.0/a"), stored.addName("10.0.0.9"));
    EXPECT_EQ(server.queryName("/net=192/a"), stored);
    // An empty network matches every interface, so the first one listed is the answer.
    EXPECT_EQ(server.queryName("/net=/a"), stored.addName("127.0.0.1"));
    EXPECT_FALSE(server.queryName("/net=10.0/b").isValid());
    EXPECT_TRUE(server.add("/net=10.0", {"host", 1}).isValid());
    EXPECT_TRUE(server.queryName("/net=10.0").isValid());

    EXPECT_FALSE(server.add("/net=10.0/a").isValid());
    EXPECT_EQ(server.queryName("/a"), stored);

    // The number goes back to the host that it came from.
    server.unregisterName("/net=10.0/a");
    EXPECT_EQ(server.events.back(), "[del] \"/a\"");
    EXPECT_EQ(server.add("/b").getPort(), stored.getPort());
}

TEST(NameRegistry, ThreadsGetDifferentNamesAndNumbers) {
    RecordingServer server;
    {
        const auto byRequest = [&] {
            for (int i = 0; i < 100; ++i) {
                server.ask("register ... tcp host");
            }
        };
        const std::jthread first(byRequest);
        const std::jthread second(byRequest);
        for (int i = 0; i < 100; ++i) {
            server.add("...");
        }
    }
    std::set<int> ports;
    for (int i = 1; i <= 300; ++i) {
        ports.insert(server.queryName(concat("/tmp/port/", i)).getPort());
    }
    EXPECT_EQ(ports.size(), 300U);
    EXPECT_EQ(*ports.begin(), 10002);
}

TEST(NameCommands, RegisterQueryListAndUnregister) {
    const std::string a = "registration name /a ip 10.0.0.5 port 10002 type tcp\n";
    const std::string ab = "registration name /a/b ip there port 77 type udp\n";
    const std::string b = "registration name /B ip 10.0.0.5 port 10012 type text\n";
    const std::string temporary = "registration name /tmp/port/1 ip 10.0.0.5 port 10022 type tcp\n";
    RecordingServer server;
    expectDialogue(server, {{"query /a", kEnd},
                            {"register /a/b udp there 77", ab + kEnd},
                            {"register /a", a + kEnd},
                            {R"(register "/B" text)", b + kEnd},
                            {"register ... ... ... ...", temporary + kEnd},
                            {R"(register "/c\n**")", kEnd},
                            {"set /properties only", "port /properties property only = \n" + kEnd},
                            {R"(query "/a")", a + kEnd},
                            {"list", b + a + ab + temporary + kEnd},
                            {"unregister /a", kEnd},
                            {"list", b + ab + temporary + kEnd}});
}

TEST(NameCommands, Properties) {
    RecordingServer server;
    expectDialogue(server, {{"get /a ips", "port /a property ips = \n" + kEnd},
                            {"set /a ips old", "port /a property ips = old\n" + kEnd},
                            {"set /a ips 10.1 192.10. 10.2", "port /a property ips = 10.1 192.10. 10.2\n" + kEnd},
                            {"match /a ips 10.", "port /a property ips = 10.1 10.2\n" + kEnd},
                            {"check /a ips 10.2 10", "port /a property ips value 10.2 present true\n"
                                                     "port /a property ips value 10 present false\n" +
                                                         kEnd},
                            {"check /a ips", "\n" + kEnd},
                            {"set /a ips", "port /a property ips = \n" + kEnd}});
}

TEST(NameCommands, RouteTakesTheBestCarrierThatBothEndsCanUse) {
    RecordingServer server;
    const auto route = [](std::string_view way) { return concat("port /a route /b = ", way, '\n', kEnd); };
    EXPECT_EQ(server.ask("route /a /b"), route("/b"));

    server.ask("set /a offers text tcp udp mcast shmem local");
    server.ask("set /b accepts text tcp mcast shmem local");
    EXPECT_EQ(server.ask("route /a /b"), route("local://b"));
    server.ask("set /a process 1");
    EXPECT_EQ(server.ask("route /a /b"), route("shmem://b"));
    server.ask("set /b process 1");
    server.ask("set /b ips 10.0.0.6");
    EXPECT_EQ(server.ask("route /a /b"), route("mcast://b"));
    EXPECT_EQ(server.ask("route /a /b udp text tcp"), route("text://b"));
}

TEST(NameCommands, BottleCommands) {
    const auto port = [](std::string_view name) {
        return concat("port (name \"", name, "\") (ip host) (port_number 7) (carrier tcp)");
    };
    RecordingServer server;
    for (const char* name : {"/a", "/a/b", "/ab"}) {
        server.add(name, {"host", 7});
    }
    expectDialogue(server, {{"bot query /a", port("/a")},
                            {"bot query /b", "port (error -2 \"port not known\")"},
                            {"bot list", concat("ports (", port("/a"), ") (", port("/a/b"), ") (", port("/ab"), ")")},
                            {"bot list /a", concat("ports (", port("/a"), ") (", port("/a/b"), ")")},
                            {"bot list /a/", concat("ports (", port("/a/b"), ")")},
                            {"bot list /b", "ports"},
                            {R"(bot set /a "key" 0x10 word)", "ok"},
                            {"bot get /a key", "16 word"},
                            {"bot version", "version \"2.2.6\""},
                            {"version", "version \"2.2.6\"\n" + kEnd}});
}

TEST(NameCommands, FixedTexts) {
    RecordingServer server;
    EXPECT_EQ(server.apply("", {}), "no command given");
    expectDialogue(server, {{"", "no command given"},
                            {"gc", "No cleaning done.\n" + kEnd},
                            {"announce /a", "ok\n" + kEnd},
                            {"register", "need at least one argument"},
                            {"unregister", "need at least one argument"},
                            {"query", "need at least one argument"},
                            {"set /a", "need at least two arguments: the port name, and a key"},
                            {"check /a", "need at least two arguments: the port name, and a key"},
                            {"get /a", "need exactly two arguments: the port name, and a key"},
                            {"match /a key", "need exactly three arguments: the port name, a key, and a prefix"},
                            {"route /a", "need at least two arguments: the source port and the target port\n"
                                         "(followed by an optional list of carriers in decreasing order of "
                                         "desirability)*** end of message"},
                            {"help", R"(Here are some ways to use the name server:
+ help
+ list
+ register $portname
+ register $portname $carrier $ipAddress $portNumber
  (if you want a field set automatically, write '...')
+ unregister $portname
+ query $portname
+ set $portname $property $value
+ get $portname $property
+ check $portname $property
+ match $portname $property $prefix
+ route $port1 $port2
+ gc
*** end of message)"}});
}

TEST(NameCommands, WhatIsNotUnderstoodGetsTheEmptyReply) {
    RecordingServer server;
    for (const char* command :
         {"bot", "bot nonsense", "bot query", "bot query /a /b", "bot set /a", "bot get /a b c"}) {
        EXPECT_EQ(server.ask(command), "") << command;
    }
    EXPECT_THAT(test::stderrOf([&] { EXPECT_EQ(server.ask("nonsense"), ""); }),
                testing::HasSubstr("Could not find command \"nonsense\""));
}

TEST(NameCommands, EveryReplyCanBeClosedWithOneEndLine) {
    EXPECT_EQ(NameServer::ensureTerminated("ports"), "ports\n" + kEnd);
    EXPECT_EQ(NameServer::ensureTerminated("usage" + kEnd), "usage" + kEnd + "\n" + kEnd);
    EXPECT_EQ(NameServer::ensureTerminated("ok\n" + kEnd), "ok\n" + kEnd);
    EXPECT_EQ(NameServer::ensureTerminated(kEnd), kEnd);
}

} // namespace
} // namespace vorn::os::impl
