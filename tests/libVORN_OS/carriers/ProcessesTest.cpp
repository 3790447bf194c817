/*
 * Runs ports in separate processes, where a carrier has to bring everything across by itself. The
 * helper program PORT_HOST plays receiver, sender, flooding sender or name server, and the tests
 * follow it by the lines that it prints and release it by the lines that they write. The first
 * test goes through the carriers with a short and a long message, the second kills shared memory
 * peers at shifting moments, and the third joins two network namespaces into a small network of
 * two hosts.
 */
#include "support/ChildProcess.h"
#include "support/LocalNetwork.h"
#include "support/PortEquipment.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/Port.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/Text.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <optional>
#include <thread>

namespace vorn::test {
namespace {

using os::impl::concat;

/// One that fits any packet, and one that takes several datagrams, rings and lines.
const std::vector<std::string> kLengths{"12", "200000"};

/// What the receiver prints for the messages that the lengths stand for.
std::string receipts(const std::string& name) {
    // For "/far" this is "/far got 12 intact" and "/far got 200000 intact" in one piece, so the
    // order of the messages is checked as well.
    std::string expected;
    for (const std::string& length : kLengths) {
        expected += concat(name, " got ", length, " intact\n");
    }
    return expected;
}

/// A message whose bytes follow from its length, as the receiver expects.
os::Bottle message(const std::string& length) {
    std::string text(std::stoul(length), ' ');
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Neighbouring letters lie 5 apart modulo 26, and the length shifts the start: 12 begins
        // with "mr", 200000 with "i". A lost, moved or cut piece therefore shows. The receiver
        // computes the same pattern, so the formula cannot change here alone.
        text[index] = static_cast<char>('a' + (index * 31 + text.size()) % 26);
    }
    os::Bottle bottle;
    bottle.addString(text);
    return bottle;
}

TEST(Processes, EveryCarrierThatCanCrossToAnotherProcessBringsSmallAndLongMessages) {
    const LocalNetwork network;
    // The number must match the one given to the child below, or the outputs would look for "/far"
    // in the wrong place.
    os::impl::NameClient::getNameClient().registerName("/far", {"127.0.0.1", 9100});
    const ChildProcess receiver({PORT_HOST, "receive", "/far", "9100"});
    ASSERT_TRUE(receiver.waitForOutput("ready\n"));

    int round = 0;
    for (const char* carrier : {"tcp", "fast_tcp", "text", "text_ack", "udp", "mcast", "shmem"}) {
        SCOPED_TRACE(carrier);
        // A new port for each carrier, so that one connection at a time leads to the receiver.
        os::Port near;
        ASSERT_TRUE(near.open("/near") && near.addOutput("/far", carrier));
        // A datagram that leaves before the receiver has joined is lost.
        ASSERT_TRUE(receiver.waitForErrors(concat("Receiving input from /near to /far using ", carrier, '\n')));
        for (const std::string& length : kLengths) {
            os::Bottle sent = message(length);
            EXPECT_TRUE(near.write(sent));
        }
        // The child's output keeps growing over the rounds, so the receipts have to be there once
        // more each time: twice after the second carrier, and so on.
        EXPECT_TRUE(receiver.waitForOutput(receipts("/far"), ++round)) << receiver.output();
        near.close();
    }
    // One look at the end covers all rounds.
    EXPECT_EQ(receiver.output().find("damaged"), std::string::npos);
}

TEST(Processes, ASharedMemoryPeerKilledAtAnyMomentLeavesTheSurvivorWorking) {
    const LocalNetwork network;
    os::impl::Logger::get().setVerbosity(-1);
    // Atomic, as the reader counts while the test's own thread looks on.
    std::atomic<int> arrived = 0;
    ReaderOf counter([&](os::ConnectionReader& connection) {
        ++arrived;
        return os::Bottle().read(connection);
    });
    os::Port near;
    os::Port other;
    near.setReader(counter);
    // This connection does not use shared memory and stays up through all rounds. It is the probe
    // for whether "/near" still works.
    ASSERT_TRUE(near.open("/near") && other.open("/other") && other.addOutput("/near"));
    const std::string nearPort = std::to_string(near.where().getPort());
    os::impl::NameClient::getNameClient().registerName("/far", {"127.0.0.1", 9100});

    // The moments spread over the start of the peer, its handshake, and the messages in both directions.
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // From 0 to 60 ms in steps of 4.
        const auto moment = std::chrono::milliseconds(round * 4);
        {
            const ChildProcess sender({PORT_HOST, "flood", "/peer", "9102", "/near", nearPort, "shmem"});
            std::this_thread::sleep_for(moment);
            // SIGKILL cannot be caught, so the peer has no chance to tidy up the shared memory or
            // say goodbye.
            sender.signal(SIGKILL);
        }
        {
            const ChildProcess receiver({PORT_HOST, "receive", "/far", "9100"});
            std::atomic<bool> stop = false;
            // The second half turns the roles round: this process writes and the killed one reads.
            // The writing runs on its own thread, as a write may be in progress when the receiver
            // dies.
            auto writing = std::async(std::launch::async, [&] {
                os::Port writer;
                if (writer.open("/writer") && writer.addOutput("/far", "shmem")) {
                    os::Bottle sent = message("200000");
                    // Ends by itself once the port has dropped the dead receiver from its outputs.
                    while (!stop && writer.getOutputCount() > 0) {
                        writer.write(sent);
                    }
                }
            });
            std::this_thread::sleep_for(moment);
            receiver.signal(SIGKILL);
            // The flag is still unset at this point, so the writer must have noticed the death of
            // its peer without help.
            ASSERT_EQ(writing.wait_for(kDeadline), std::future_status::ready);
            stop = true;
        }
        // The one input that is left is "/other". The count is taken after this, when the dead
        // sender's connection has gone.
        EXPECT_TRUE(eventually([&] { return near.getInputCount() == 1; }));
        const int before = arrived;
        os::Bottle still("still there");
        EXPECT_TRUE(other.write(still));
        EXPECT_TRUE(eventually([&] { return arrived > before; }));
    }
}

/// A host of its own: a network namespace with an interface "v" at 10.7.0.NUMBER/24 and a configuration folder. Its
/// first program waits for a line, so that it starts once the host is wired up.
class Host {
public:
    Host(int number, std::vector<std::string> program) : number(number) {
        // The second "sh" fills $0, so that "$@" is the program with its arguments. exec keeps the
        // process number, which goes on naming the network namespace after the program has taken
        // over. The word "up" says that the namespace exists.
        std::vector<std::string> command{"unshare", "-n", "sh", "-c", R"(echo up && read go && exec "$@")", "sh"};
        command.insert(command.end(), program.begin(), program.end());
        first.emplace(command, options());
        EXPECT_TRUE(first->waitForOutput("up\n"));
    }

    std::string ip() const { return concat("10.7.0.", number); }
    std::string pid() const { return std::to_string(first->pid()); }
    ChildProcess& program() { return *first; }

    /// Brings the interface up, with the multicast route, and lets the first program go.
    void start() {
        // The interface "v" must have been put into the namespace before this. The steps are
        // chained, so the first failure shows in the status.
        const std::string script =
            concat("ip link set lo up && ip addr add ", ip(),
                   "/24 dev v && ip link set v up multicast on && ip route add 224.0.0.0/4 dev v");
        EXPECT_EQ(runProgram({"nsenter", "-t", pid(), "-n", "sh", "-c", script}).status, 0);
        // Answers the waiting "read go", which lets the program begin on a finished network.
        EXPECT_TRUE(first->write("go\n"));
    }

    /// Starts another program on this host.
    std::unique_ptr<ChildProcess> run(std::vector<std::string> program) {
        // Enters the network of the first program, which has to be alive still. The rest of the
        // system is shared.
        std::vector<std::string> command{"nsenter", "-t", pid(), "-n"};
        command.insert(command.end(), program.begin(), program.end());
        return std::make_unique<ChildProcess>(command, options());
    }

private:
    // A folder for each host, so that neither finds the name server through a file that the other
    // has written.
    ChildOptions options() const { return {.environment = {{"VORN_CONF", folder.path()}}}; }

    const int number;
    // Stands before the program and so outlives it: the folder is there while the program runs.
    const TempFolder folder;
    // Optional, because the command is put together in the constructor's body before the process
    // can start.
    std::optional<ChildProcess> first;
};

TEST(Processes, TwoHostsFindTheNameServerByMulticastAndTalkOverTheNetworkCarriers) {
    Host server(1, {PORT_HOST, "names", "10.7.0.1", "10000"});
    Host other(2, {PORT_HOST, "receive", "/b"});
    // Both ends of the cable are called "v", which works because each is created directly in its
    // host's namespace. Both hosts must be up by then, as their process numbers are needed.
    ASSERT_EQ(runProgram({"ip", "link", "add", "v", "netns", server.pid(), "type", "veth", "peer", "name", "v", "netns",
                          other.pid()})
                  .status,
              0);
    server.start();
    // The name server has to be ready before the other host starts, since the receiver there is
    // given no port number and must find the server.
    ASSERT_TRUE(server.program().waitForOutput("ready\n"));
    other.start();
    ASSERT_TRUE(other.program().waitForOutput("ready\n")) << other.program().errors();

    int round = 0;
    for (const char* carrier : {"tcp", "udp", "mcast"}) {
        SCOPED_TRACE(carrier);
        std::vector<std::string> command{PORT_HOST, "send", "/a", "/b", carrier};
        command.insert(command.end(), kLengths.begin(), kLengths.end());
        // The sender shares the first host with the name server, so its messages cross the cable
        // to "/b".
        const auto sender = server.run(command);
        ASSERT_TRUE(sender->waitForOutput("connected\n")) << sender->errors();
        // The sender is connected but holds its messages back until "go", so none leaves before
        // the receiver has joined.
        ASSERT_TRUE(other.program().waitForErrors(concat("Receiving input from /a to /b using ", carrier, '\n')));
        EXPECT_TRUE(sender->write("go\n") && sender->waitForOutput("sent\n"));
        EXPECT_TRUE(other.program().waitForOutput(receipts("/b"), ++round)) << other.program().output();
        // The end of its input tells the sender to finish, and an exit status of 0 shows that it
        // closed in good order.
        sender->closeInput();
        EXPECT_EQ(sender->wait(), 0);
    }
}

} // namespace
} // namespace vorn::test
