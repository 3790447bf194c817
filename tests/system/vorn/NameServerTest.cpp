#include "VornPrograms.h"

#include "support/PlainSocket.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/impl/NameConfig.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace vorn::test {
namespace {

using testing::HasSubstr;

/// The name server's address that the configuration file holds, or "none".
std::string configuration() {
    os::impl::NameConfig config;
    return config.fromFile() ? config.getAddress().toString() : "none";
}

/// Sends one request line as the name client does, and gives the whole reply.
std::string ask(std::string_view line) {
    const PlainSocket socket = PlainSocket::connectTo(10000);
    socket.send(os::impl::concat(line, '\n'));
    return socket.receiveThrough("*** end of message\r\n");
}

using NameServerProgram = WithNameServer;

TEST_F(NameServerProgram, ServesWhereTheConfigurationSaysAndWritesItDown) {
    EXPECT_EQ(configuration(), "tcp://127.0.0.1:10000");
    const Finished registration = runVorn({"name", "register", "/first"});
    EXPECT_EQ(registration.status, 0);
    EXPECT_EQ(registration.output, "registration name /first ip 127.0.0.1 port 10002 type tcp\n*** end of message\n");
    EXPECT_THAT(runVorn({"name", "list"}).output,
                HasSubstr("registration name fallback ip 224.2.1.1 port 10001 type mcast"));
}

TEST_F(NameServerProgram, AnswersAnUnknownCommandAndIgnoresAnEmptyRequest) {
    EXPECT_EQ(ask("NAME_SERVER nonsense"), "unknown command NAME_SERVER nonsense\r\n*** end of message\r\n");
    // The empty request gets no reply, so the next one's is the first to come back.
    const PlainSocket socket = PlainSocket::connectTo(10000);
    socket.send("NAME_SERVER \nNAME_SERVER query /root\n");
    EXPECT_EQ(socket.receiveThrough("*** end of message\r\n"),
              "registration name /root ip 127.0.0.1 port 10000 type tcp\r\n*** end of message\r\n");
}

TEST_F(NameServerProgram, DropsARequestThatNeverEndsAndAnswersTheNext) {
    for (const char* start : {"NAME_SERVER query /", "CONNECT person\r\nd\r\nquery /"}) {
        const PlainSocket flood = PlainSocket::connectTo(10000);
        flood.send(start);
        EXPECT_TRUE(floodUntilDropped(flood, 2 * os::impl::peer::kMaxTextMessage)) << start;
        EXPECT_EQ(ask("NAME_SERVER query /root"),
                  "registration name /root ip 127.0.0.1 port 10000 type tcp\r\n*** end of message\r\n");
    }
    EXPECT_TRUE(server->waitForErrors("Dropped the connection from ", 2)) << server->errors();
}

TEST_F(NameServerProgram, ClosesTheRequestsBeyondItsCapThatHaveNotCome) {
    // A request is part of its connection's handshake: until it has come, whole, the connection may be a person
    // typing, or a peer that holds one of the server's threads for nothing.
    constexpr std::size_t kBeyond = 8;
    std::vector<PlainSocket> waiting;
    for (std::size_t index = 0; index < os::impl::peer::kMostSlowHandshakes + kBeyond; ++index) {
        waiting.push_back(PlainSocket::connectTo(10000));
        waiting.back().send(index % 2 == 0 ? "NAME_SER" : "NAME_SERVER qu");
    }
    const auto hungUp = [&] {
        return static_cast<std::size_t>(std::ranges::count_if(waiting, &PlainSocket::hasHungUp));
    };
    EXPECT_TRUE(eventually([&] { return hungUp() >= kBeyond; }));
    EXPECT_EQ(hungUp(), kBeyond);
    EXPECT_TRUE(server->waitForErrors(" s in its handshake: more than ", static_cast<int>(kBeyond)))
        << server->errors();

    // The server goes on answering, and those it kept may still finish their request.
    EXPECT_EQ(ask("NAME_SERVER query /root"),
              "registration name /root ip 127.0.0.1 port 10000 type tcp\r\n*** end of message\r\n");
    const auto person = std::ranges::find_if(waiting, [](const PlainSocket& socket) { return !socket.hasHungUp(); });
    ASSERT_NE(person, waiting.end());
    person->send((person - waiting.begin()) % 2 == 0 ? "VER query /root\n" : "ery /root\n");
    EXPECT_EQ(person->receiveThrough("*** end of message\r\n"),
              "registration name /root ip 127.0.0.1 port 10000 type tcp\r\n*** end of message\r\n");
}

TEST_F(NameServerProgram, AnswersTheNameCommandWithoutACommandWord) {
    for (const auto& words : {std::initializer_list<std::string>{"name"}, {"name", ""}}) {
        const Finished run = runVorn(words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "no command given\n*** end of message\n");
    }
}

TEST_F(NameServerProgram, KeepsAnsweringManyClientsAndGarbage) {
    {
        // Bytes that are no carrier's header, a header that stops half-way, and a peer that never speaks.
        const PlainSocket garbage = PlainSocket::connectTo(10000);
        garbage.send(std::string("\x00\xff\x13\x37garbage\r\n\r\n", 15));
        const PlainSocket halfHeader = PlainSocket::connectTo(10000);
        halfHeader.send("NAME_");
        const PlainSocket silent = PlainSocket::connectTo(10000);
        EXPECT_THAT(garbage.receiveAll(), HasSubstr("* Error. Protocol not found."));
    }
    constexpr int kClients = 50;
    std::vector<std::string> replies(kClients);
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&replies, i] { replies[i] = ask("NAME_SERVER query /root"); });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (const std::string& reply : replies) {
        EXPECT_EQ(reply, "registration name /root ip 127.0.0.1 port 10000 type tcp\r\n*** end of message\r\n");
    }
    EXPECT_EQ(runVorn({"where"}).status, 0);
}

TEST_F(NameServerProgram, ListsAndLinksItsPortsOnItsPage) {
    const PlainSocket browser = PlainSocket::connectTo(10000);
    browser.send("GET /data=list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string page = browser.receiveAll();
    EXPECT_THAT(page, HasSubstr("Content-Type: text/html"));
    EXPECT_THAT(page, HasSubstr("<a href=\"http://127.0.0.1:10000\">/root</A>"));
    // The multicast group is no page to follow.
    EXPECT_THAT(page, testing::Not(HasSubstr("href=\"http://224.2.1.1")));
}

TEST_F(NameServerProgram, TellsItsOutputsOfEveryChange) {
    ChildProcess& events = start({"read", "/events"});
    waitFor("/events");
    ASSERT_EQ(runVorn({"connect", "/root", "/events"}).status, 0);
    runVorn({"name", "register", "/x"});
    runVorn({"name", "unregister", "/x"});
    EXPECT_TRUE(events.waitForOutput("[add] \"/x\"\n[del] \"/x\"\n")) << events.output();
}

TEST_F(NameServerProgram, RefusesABusyPortAndLeavesTheConfigurationAlone) {
    const PlainListener occupied(10020);
    const Finished second = runVorn({"server", "10020"});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.errors, HasSubstr("Name server failed to start\n"));
    EXPECT_THAT(second.errors, HasSubstr("Maybe it is already be running?\n"));
    EXPECT_THAT(second.errors, HasSubstr("Or perhaps another service may already be running on port 10020?\n"));
    EXPECT_EQ(configuration(), "tcp://127.0.0.1:10000");
}

TEST(NameServerCommandLine, ReadsPortAndOptionsApart) {
    const Finished noFile = runVorn({"server", "--noauto"});
    EXPECT_EQ(noFile.status, 1);
    EXPECT_THAT(noFile.errors, HasSubstr("Could not find configuration file "));
    EXPECT_EQ(configuration(), "none");

    for (const char* port : {"70000", "-1"}) {
        EXPECT_EQ(runVorn({"server", port}).status, 1) << port;
    }

    // A configuration naming another machine gives way to this one; the option is no host.
    os::impl::NameConfig::writeConfig(os::impl::NameConfig().getConfigFileName(), "10.1.2.3 10005\n");
    ChildProcess server(vorn({"server", "10010", "--noauto"}));
    ASSERT_TRUE(server.waitForOutput("Name server can be browsed at http://127.0.0.1:10010/\n")) << server.errors();
    EXPECT_THAT(server.errors(), HasSubstr("Overriding non-local address for name server"));
    EXPECT_EQ(configuration(), "tcp://127.0.0.1:10010");
    EXPECT_THAT(runVorn({"name", "register", "/x"}).output, HasSubstr("port 10012 type tcp"));
}

TEST(FullNameServer, SaysWhyARegistrationFailsAndTheCommandFails) {
    // Automatic numbers start two above the server's own, and end at 65535: this server has one to give.
    ChildProcess server(vorn({"server", "65533"}));
    ASSERT_TRUE(server.waitForOutput("Name server can be browsed at http://127.0.0.1:65533/\n")) << server.errors();
    EXPECT_EQ(runVorn({"name", "register", "/a"}).status, 0);
    const struct {
        std::initializer_list<std::string> words;
        int status;
        std::string output;
    } commands[] = {
        {{"name", "register", "/b"}, 1, "No free address is left for /b\n*** end of message\n"},
        {{"name", "register"}, 1, "need at least one argument\n*** end of message\n"},
        // The other words are answered whatever they find.
        {{"name", "query", "/b"}, 0, "*** end of message\n"},
    };
    for (const auto& command : commands) {
        const Finished run = runVorn(command.words);
        EXPECT_EQ(run.status, command.status) << run.output;
        EXPECT_EQ(run.output, command.output);
    }
    // A port reads the refusal as no address.
    const Finished port = runVorn({"write", "/c"});
    EXPECT_EQ(port.status, 1);
    EXPECT_THAT(port.errors, HasSubstr("could not create port"));
    EXPECT_THAT(server.errors(), HasSubstr("No free address is left for /c"));
}

} // namespace
} // namespace vorn::test
