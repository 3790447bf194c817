// Commands toward a peer that takes connections and never answers end on their own, in the time that their deadlines
// allow; without those, each `wait` below would run out.

#include "VornPrograms.h"

#include "support/PlainSocket.h"
#include "support/TempFolder.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/resource.h>

namespace vorn::test {
namespace {

using testing::HasSubstr;

TEST(SilentNameServer, EndsTheCommandsThatAskIt) {
    const PlainListener silent;
    const TempFolder folder;
    folder.write("vorn.conf", os::impl::concat("127.0.0.1 ", silent.getPort()));
    const ChildOptions options{.environment = {{"VORN_CONF", folder.path()}}};
    const struct {
        std::initializer_list<std::string> words;
        int status;
    } commands[] = {
        {{"name", "list"}, 1}, {{"ping", "/x"}, 1}, {{"write", "/x"}, 1}, {{"connect", "/a", "/b"}, 1}, {{"clean"}, 1}};
    for (const auto& command : commands) {
        const Finished run = runVorn(command.words, "1\n", options);
        EXPECT_EQ(run.status, command.status) << *command.words.begin() << run.errors;
    }
}

/// Lets the process map only a little more than it has, too little for the stack of another thread.
void starve(pid_t process, rlim_t headroom) {
    std::ifstream status(os::impl::concat("/proc/", process, "/status"));
    std::string line;
    rlim_t mapped = 0;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            mapped = std::stoull(line.substr(7)) * 1024;
        }
    }
    ASSERT_GT(mapped, 0U);
    rlimit limit{};
    ASSERT_EQ(prlimit(process, RLIMIT_AS, nullptr, &limit), 0);
    limit.rlim_cur = headroom == RLIM_INFINITY ? limit.rlim_max : mapped + headroom;
    ASSERT_EQ(prlimit(process, RLIMIT_AS, &limit, nullptr), 0);
}

class StarvedPort : public WithNameServer {};

TEST_F(StarvedPort, ALogLineNamesThePortAndThePeerOfAConnectionWhoseThreadDidNotStart) {
    // Each thread then maps a stack of its own, rather than take one that an earlier thread left.
    ChildProcess& port =
        start({"read", "/in"}, {.environment = {{"GLIBC_TUNABLES", "glibc.pthread.stack_cache_size=0"}}});
    ASSERT_TRUE(port.waitForErrors("Port /in listening at")) << port.errors();
    waitFor("/in");
    const os::impl::Address where = os::impl::NameClient::getNameClient().queryName("/in");
    ASSERT_NO_FATAL_FAILURE(starve(port.pid(), 2 * 1024 * 1024));
    const PlainSocket peer = PlainSocket::connectTo(where.getPort());
    EXPECT_TRUE(port.waitForErrors(os::impl::concat("Child thread did not start for the connection to /in from "
                                                    "tcp://127.0.0.1:",
                                                    peer.getLocalPort(), ": ")))
        << port.errors();
    EXPECT_EQ(peer.receiveAll(), "");
    ASSERT_NO_FATAL_FAILURE(starve(port.pid(), RLIM_INFINITY));
    waitFor("/in");
}

class StoppedPort : public WithNameServer {};

TEST_F(StoppedPort, CommandsTowardItFailAndItServesOnceResumed) {
    ChildProcess& stopped = start({"read", "/in"});
    ASSERT_TRUE(stopped.waitForErrors("Port /in listening at")) << stopped.errors();
    waitFor("/in");
    stopped.signal(SIGSTOP);

    const struct {
        std::initializer_list<std::string> words;
        int status;
        const char* complaint;
    } commands[] = {
        {{"ping", "/in"}, 1, "could not connect to port"},
        {{"connect", "/in", "/root"}, 1, "Cannot make connection"},
        {{"disconnect", "/in", "/root"}, 1, "Cannot make connection"},
        {{"rpc", "/in"}, 1, "Cannot make connection"},
        // The new port is healthy, and says which peer did not answer it.
        {{"write", "/w", "/in"}, 0, "Cannot connect to \"/in\""},
    };
    std::vector<ChildProcess*> running;
    for (const auto& command : commands) {
        running.push_back(&start(command.words));
        running.back()->write("1 2\n");
        running.back()->closeInput();
    }
    for (std::size_t index = 0; index < running.size(); ++index) {
        SCOPED_TRACE(*commands[index].words.begin());
        EXPECT_EQ(running[index]->wait(), commands[index].status);
        EXPECT_THAT(running[index]->errors(), HasSubstr(commands[index].complaint));
    }

    stopped.signal(SIGCONT);
    EXPECT_EQ(runVorn({"ping", "/in"}).status, 0);
    EXPECT_EQ(runVorn({"write", "/w", "/in", "verbatim"}, "resumed\n").status, 0);
    EXPECT_EQ(stopped.wait(), 0);
    EXPECT_EQ(stopped.output(), "resumed\n");
}

/// A port that greets a text connection as it should, and then misbehaves.
class GreetingPeer : public WithNameServer {
protected:
    void SetUp() override {
        WithNameServer::SetUp();
        ASSERT_TRUE(os::impl::NameClient::getNameClient().registerName("/f", listener.getAddress()).isValid());
    }

    /// Takes a command's connection and greets it.
    PlainSocket greeted() const {
        PlainSocket peer = listener.accept();
        peer.receiveThrough("\r\n");
        peer.send("Welcome /x\r\n");
        return peer;
    }

    const PlainListener listener;
};

TEST_F(GreetingPeer, AnAnswerThatNeverEndsEndsTheCommandThatReadsIt) {
    // Both answers have a deadline too, which a slow machine may meet before the bound.
    const struct {
        std::initializer_list<std::string> words;
        const char* complaint;
    } commands[] = {
        {{"ping", "/f"}, "its description went past 33554432 bytes"},
        {{"admin", "rpc", "/f"}, "its reply went past 33554432 bytes"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(*command.words.begin());
        ChildProcess& child = start(command.words);
        child.write("1\n");
        child.closeInput();
        const PlainSocket peer = greeted();
        EXPECT_TRUE(floodUntilDropped(peer, 256 << 20));
        EXPECT_EQ(child.wait(), 1);
        EXPECT_THAT(child.errors(), testing::AnyOf(HasSubstr(command.complaint), HasSubstr("did not answer in time")));
    }
}

TEST_F(GreetingPeer, AnAdministrativeCommandNamesThePortThatSendsWithoutEnd) {
    const std::string where = os::impl::concat("/f at tcp://127.0.0.1:", listener.getAddress().getPort(), ": ");
    const struct {
        bool greets;
        std::string complaint;
    } peers[] = {
        {false, "Dropped the connection to " + where + "its greeting went past 65536 bytes"},
        {true, "Dropped the connection from " + where + "a text message went past 33554432 bytes"},
    };
    for (const auto& each : peers) {
        SCOPED_TRACE(each.complaint);
        ChildProcess& child = start({"disconnect", "/f", "/x"});
        PlainSocket peer = each.greets ? greeted() : listener.accept();
        EXPECT_TRUE(floodUntilDropped(peer, 256 << 20));
        child.wait();
        // The answer has a deadline too, which a slow machine may meet before the bound.
        EXPECT_THAT(child.errors(), testing::AnyOf(HasSubstr(each.complaint), HasSubstr("No answer from port")));
        EXPECT_THAT(child.errors(), testing::Not(HasSubstr("admin")));
    }
}

TEST_F(GreetingPeer, AnAdministrativeRequestItNeverAnswersEndsAtItsDeadline) {
    ChildProcess& rpc = start({"admin", "rpc", "/f"});
    rpc.write("help\n");
    rpc.closeInput();
    const PlainSocket peer = greeted();
    EXPECT_EQ(peer.receiveThrough("\n"), "a\r\n");
    EXPECT_EQ(rpc.wait(), 1);
    EXPECT_THAT(rpc.errors(), HasSubstr("port did not answer in time"));
}

/// What a peer does once it has greeted a command and taken its request.
enum class Behaviour { hangsUp, staysSilent, answersWithoutEnd };

/// Plays one misbehaving port, registered under its own name, for one command.
class MisbehavingPeer {
public:
    /// The command sends `request` after its greeting. Each further connection, as `rpc` makes to connect again, is
    /// greeted and then held until the command closes it.
    MisbehavingPeer(const std::string& name, Behaviour behaviour, std::string request, int connections) {
        EXPECT_TRUE(os::impl::NameClient::getNameClient().registerName(name, listener.getAddress()).isValid());
        serving = std::jthread([this, behaviour, request = std::move(request), connections] {
            serve(behaviour, request);
            for (int more = 1; more < connections; ++more) {
                greeted().receiveAll();
            }
        });
    }

private:
    PlainSocket greeted() const {
        PlainSocket peer = listener.accept();
        peer.receiveThrough("\r\n");
        peer.send("Welcome /x\r\n");
        return peer;
    }

    void serve(Behaviour behaviour, const std::string& request) const {
        PlainSocket peer = greeted();
        EXPECT_EQ(peer.receive(request.size()), request);
        switch (behaviour) {
        case Behaviour::hangsUp: peer.close(); break;
        case Behaviour::staysSilent: peer.receiveAll(); break;
        case Behaviour::answersWithoutEnd: EXPECT_TRUE(floodUntilDropped(peer, 256 << 20)); break;
        }
    }

    const PlainListener listener;
    std::jthread serving;
};

using MisbehavingPeers = WithNameServer;

TEST_F(MisbehavingPeers, ACommandSucceedsOnlyOnAnAnswerThatCameWhole) {
    using enum Behaviour;
    const struct {
        const char* peer;
        std::initializer_list<std::string> words;
        Behaviour behaviour;
        const char* request;
        int connections;
        int status;
        std::vector<const char*> texts;
    } commands[] = {
        {"/p0", {"ping", "/p0"}, hangsUp, "*\r\n", 1, 1, {"port hung up before the end of its description"}},
        {"/p1", {"disconnect", "/p1", "/x"}, hangsUp, "!/x\r\nq\r\n", 1, 1, {"No answer from port named /p1"}},
        {"/p2", {"disconnect", "/p2", "/x"}, staysSilent, "!/x\r\nq\r\n", 1, 1, {"No answer from port named /p2"}},
        {"/p3", {"disconnect", "/p3", "/x"}, answersWithoutEnd, "!/x\r\nq\r\n", 1, 1, {"No answer from port named"}},
        {"/p4", {"admin", "rpc", "/p4"}, staysSilent, "a\r\n1\r\n", 2, 1, {"Reply was late, reconnecting..."}},
        // A reply that the bound drops may meet its deadline first on a slow machine; `rpc` has no deadline.
        {"/p5", {"admin", "rpc", "/p5"}, answersWithoutEnd, "a\r\n1\r\n", 2, 1, {"too long", "was late"}},
        {"/p6", {"rpc", "/p6"}, answersWithoutEnd, "d\r\n1\r\n", 2, 1, {"Reply was too long, reconnecting..."}},
        // A target that went away is no failure: the command connects again, for the input that remains.
        {"/p7", {"rpc", "/p7"}, hangsUp, "d\r\n1\r\n", 2, 0, {"Target disappeared, reconnecting..."}},
    };
    std::vector<std::unique_ptr<MisbehavingPeer>> peers;
    std::vector<ChildProcess*> running;
    for (const auto& command : commands) {
        peers.push_back(
            std::make_unique<MisbehavingPeer>(command.peer, command.behaviour, command.request, command.connections));
        running.push_back(&start(command.words));
        running.back()->write("1\n");
        running.back()->closeInput();
    }
    for (std::size_t index = 0; index < running.size(); ++index) {
        SCOPED_TRACE(commands[index].peer);
        EXPECT_EQ(running[index]->wait(), commands[index].status);
        std::vector<testing::Matcher<std::string>> said;
        for (const char* text : commands[index].texts) {
            said.push_back(HasSubstr(text));
        }
        EXPECT_THAT(running[index]->output() + running[index]->errors(), testing::AnyOfArray(said));
    }
}

} // namespace
} // namespace vorn::test
