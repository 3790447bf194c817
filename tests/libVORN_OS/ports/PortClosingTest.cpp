// Each of these would hang if one thread waited for another without limit. The test runner's time limit is the check.

#include "PortPair.h"
#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortCore.h>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;
using testing::ElementsAre;
using testing::HasSubstr;

class PortClosingTest : public PortPair {
protected:
    PortClosingTest() { NameClient::getNameClient().registerName("/silent", silent.getAddress()); }

    /// Connects /out to a peer that says nothing after its handshake.
    PlainSocket connectToSilentPeer() {
        auto connecting = inBackground([this] { return out.addOutput("/silent"); });
        PlainSocket peer = silent.accept();
        peer.send("VO" + ints({1}) + "RN");
        EXPECT_TRUE(connecting.get());
        return peer;
    }

    const PlainListener silent;
};

TEST_F(PortClosingTest, WithInputsThatAreSilentOrStuck) {
    in.setReader(echo);
    in.setReporter(reports);
    const PlainSocket mute = PlainSocket::connectTo(in.where().getPort());
    const PlainSocket inHandshake = PlainSocket::connectTo(in.where().getPort());
    inHandshake.send("CONNECT /sl");
    const PlainSocket neverAnswers = typeTo(in, "/silent");
    const PlainSocket inMessage = typeTo(in, "/unregistered");
    inMessage.send("d\r\n(1 2");
    ASSERT_TRUE(eventually([this] { return reports.size() >= 2; }));

    in.close();
    EXPECT_EQ(reports.size() % 2, 0U);
    EXPECT_EQ(mute.receiveAll() + neverAnswers.receiveAll() + inMessage.receiveAll(), "");
    EXPECT_EQ(silent.accept().receiveAll(), "CONNECT admin\r\n!/in\r\nq\r\n");
}

TEST_F(PortClosingTest, WithAnOutputThatNeverAcknowledgesTheGoodbye) {
    const PlainSocket peer = connectToSilentPeer();
    out.close();
    EXPECT_THAT(peer.receiveAll(), testing::EndsWith(std::string("q\0", 2)));
}

TEST_F(PortClosingTest, WithAWriteThatIsStuck) {
    const PlainSocket peer = connectToSilentPeer();
    Tracked message("1");
    auto writing = inBackground([&] { return out.write(message); });
    ASSERT_TRUE(eventually([this] { return out.isWriting(); }));
    EXPECT_EQ(out.getOutputCount(), 1);
    EXPECT_THAT(stderrOf([this] { out.close(); }), HasSubstr("Closing port that was sending data (slowly)"));
    EXPECT_TRUE(writing.get());
    EXPECT_EQ(message.completions, 1);
}

TEST_F(PortClosingTest, AnOutputThatIsSlowToAcknowledgeHoldsUpNoOtherOutput) {
    in.setReader(echo);
    const PlainSocket peer = connectToSilentPeer();
    connect();
    auto writing = inBackground([this] { send(out, "to both"); });
    EXPECT_TRUE(eventually([this] { return echo.size() == 1; }));
    EXPECT_FALSE(isDone(writing));
    out.close();
}

TEST_F(PortClosingTest, WhileConnectingToAPeerThatIsStuckInItsHandshake) {
    auto connecting = inBackground([this] { return out.addOutput("/silent"); });
    const PlainSocket peer = silent.accept();
    out.close();
    EXPECT_FALSE(connecting.get());
}

TEST_F(PortClosingTest, WhileTwoConnectionsRemoveEachOther) {
    for (int round = 0; round < 20; ++round) {
        const PlainSocket first = typeTo(in, "first");
        const PlainSocket second = typeTo(in, "second");
        first.send("~second\r\n");
        second.send("~first\r\n");
        if (round % 10 == 0) {
            in.close();
            ASSERT_TRUE(in.open("/in"));
        }
    }
    EXPECT_TRUE(eventually([this] { return in.getInputCount() == 0; }));
}

TEST_F(PortClosingTest, APortConnectedToItself) {
    in.setReader(echo);
    for (const char* const carrier : {"tcp", "local", "tcp"}) {
        ASSERT_TRUE(in.addOutput("/in", carrier));
        send(in, carrier);
        EXPECT_EQ(in.getOutputCount(), 1);
    }
    EXPECT_THAT(echo.lines(), ElementsAre("tcp", "local", "tcp"));
    EXPECT_TRUE(Network::disconnect("/in", "/in"));
    EXPECT_EQ(in.getOutputCount(), 0);
    ASSERT_TRUE(in.addOutput("/in"));
    in.close();
}

TEST_F(PortClosingTest, TwoPortsTowardsEachOther) {
    for (int round = 0; round < 40; ++round) {
        const char* const carrier = round % 2 == 0 ? "tcp" : "local";
        ASSERT_TRUE(out.addOutput("/in", carrier) && in.addOutput("/out", carrier));
        {
            const auto other = inBackground([this] { in.close(); });
            out.close();
        }
        ASSERT_TRUE(out.open("/out") && in.open("/in"));
    }
}

TEST_F(PortClosingTest, AReaderMayRemoveItsOwnConnectionAndCloseItsPort) {
    std::atomic<int> handled = 0;
    ReaderOf reader([&](ConnectionReader& /*connection*/) {
        if (handled == 0) {
            EXPECT_EQ(PortAdmin::disconnectInput("/in", "/out", true), 0);
        } else {
            in.close();
        }
        ++handled;
        return true;
    });
    in.setReader(reader);
    for (const int expected : {1, 2}) {
        connect("fast_tcp");
        send(out, "go");
        ASSERT_TRUE(eventually([&] { return handled == expected; }));
        EXPECT_EQ(in.getInputCount(), 0);
    }
    EXPECT_FALSE(Network::queryName("/in").isValid());
    in.close();
}

TEST_F(PortClosingTest, CallbacksMayUseTheirPort) {
    struct Greeter : PortReport, Bottle {
        explicit Greeter(Port& port) : Bottle("first"), port(port) {}
        void report(const PortInfo& info) override {
            if (info.created && port.getOutputCount() == 1) {
                port.write(*this);
            }
        }
        void onWriteComplete() override { send(port, "second"); }
        Port& port;
    } greeter(out);
    in.setReader(echo);
    out.setReporter(greeter);
    connect();
    EXPECT_THAT(echo.lines(), ElementsAre("first", "second"));
    closeBoth();
}

TEST_F(PortClosingTest, CloseWaitsForAReaderToReturn) {
    Gate gate;
    std::atomic<bool> returned = false;
    ReaderOf reader([&](ConnectionReader& /*connection*/) {
        gate.pass();
        return returned = true;
    });
    in.setReader(reader);
    const PlainSocket sender = typeTo(in);
    sender.send("d\r\n1\r\n");
    ASSERT_TRUE(eventually([&] { return gate.isReached(); }));
    const auto closing = inBackground([&] {
        in.close();
        EXPECT_TRUE(returned);
    });
    EXPECT_EQ(sender.receiveAll(), "");
    gate.open();
}

TEST_F(PortClosingTest, ARemovedConnectionTakesItsWaitingMessageAlong) {
    connect();
    const auto writing = inBackground([this] { send(out, "unread"); });
    ASSERT_TRUE(eventually([this] { return out.isWriting(); }));
    EXPECT_EQ(PortAdmin::disconnectInput("/in", "/out", true), 0);
    writing.wait();

    connect("fast_tcp");
    send(out, "next");
    EXPECT_EQ(receive(in), "next");
}

TEST_F(PortClosingTest, ACoreThatNeverStartedFreesItsAddress) {
    const Address address("127.0.0.1", 9000, "tcp", "/core");
    PortCore first;
    PortCore second;
    ASSERT_TRUE(first.listen(address));
    EXPECT_FALSE(second.listen(address));
    first.close();
    second.setReadHandler(echo);
    ASSERT_TRUE(second.listen(address) && second.start());

    Bottle request("1");
    Bottle reply;
    EXPECT_TRUE(Network::write(address.toContact(), request, reply));
    EXPECT_EQ(reply, request);
}

} // namespace
} // namespace vorn::test
