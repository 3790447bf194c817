/*
 * Checks what a program sees of a port: delivery, replies, interrupts, envelopes, completion of
 * messages, reopening and log outputs. A test starts with /out and /in open but not connected, so
 * it calls connect() or adds outputs itself before data can flow. Where /in has no reader, the
 * test often reads on its own thread while a second one writes, since a write may last until its
 * message is taken. The ports are fixture members and outlive a test's locals, so tests that lend
 * them readers or messages tend to close them before returning.
 */
#include <vorn/os/Port.h>

#include "PortPair.h"
#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/Stamp.h>
#include <vorn/os/impl/NameClient.h>

namespace vorn::test {
namespace {

using namespace os;
using testing::ElementsAre;
using testing::HasSubstr;

using PortTest = PortPair;

TEST_F(PortTest, MessagesArriveInOrderOverEveryCarrier) {
    for (const char* const carrier : {"tcp", "fast_tcp", "text", "text_ack", "local"}) {
        SCOPED_TRACE(carrier);
        // Connecting the same pair again replaces the connection instead of adding one, which the
        // counts of 1 below confirm for each carrier.
        connect(carrier);
        // The future of std::async waits in its destructor, so all three sends are over before the
        // next carrier connects.
        const auto writing = inBackground([this] {
            send(out, "1 (two 3.5)");
            send(out, "");
            send(out, "last");
        });
        EXPECT_EQ(receive(in), "1 (two 3.5)");
        EXPECT_EQ(receive(in), "");
        EXPECT_EQ(receive(in), "last");
        EXPECT_EQ(out.getOutputCount(), 1);
        EXPECT_EQ(in.getInputCount(), 1);
    }
}

TEST_F(PortTest, EachMessageIsPrecededByItsCommand) {
    const PlainListener listener;
    impl::NameClient::getNameClient().registerName("/plain", listener.getAddress());
    ASSERT_TRUE(out.addOutput("/plain", "text"));
    const PlainSocket peer = listener.accept();

    Bottle message("1");
    Bottle reply;
    // A plain write is announced by "do" and one that wants a reply by "d", with the envelope
    // after it: "5 x" gives "do 5 x" and "d 5 x". The envelope "__ADMIN" turns both into "a". The
    // peer reads nothing until the port is closed, so no write here can depend on an answer.
    for (const char* const text : {"", "5 x", "__ADMIN"}) {
        Bottle envelope(text);
        out.setEnvelope(envelope);
        out.write(message);
        out.write(message, reply);
    }
    out.close();
    EXPECT_EQ(peer.receiveAll(), "CONNECT /out\r\n"
                                 "do\r\n1\r\nd\r\n1\r\n"
                                 "do 5 x\r\n1\r\nd 5 x\r\n1\r\n"
                                 "a\r\n1\r\na\r\n1\r\n"
                                 "q\r\n");
}

TEST_F(PortTest, ARequestGetsItsReplyOrElseAnEmptyList) {
    for (const char* const carrier : {"tcp", "fast_tcp", "text_ack"}) {
        SCOPED_TRACE(carrier);
        connect(carrier);
        const auto client = inBackground([this] {
            Bottle request("ask");
            Bottle reply;
            EXPECT_TRUE(out.write(request, reply));
            EXPECT_EQ(reply.toString(), "answer");
            EXPECT_TRUE(out.write(request, reply));
            EXPECT_EQ(reply.size(), 0);
            send(out, "done");
        });
        Bottle request;
        Bottle answer("answer");
        EXPECT_TRUE(in.read(request, true));
        EXPECT_TRUE(in.reply(answer));
        // A request takes one reply; the second attempt finds nothing left to answer.
        EXPECT_FALSE(in.reply(answer));
        EXPECT_TRUE(in.read(request, true));
        // Reading on without having replied is what releases the client from its second request:
        // that write succeeds with an empty list, and then "done" can be sent.
        EXPECT_EQ(receive(in), "done");
    }
}

TEST_F(PortTest, AWriteThatWantsAReplyFailsWithoutOne) {
    Bottle request("ask");
    Bottle reply("untouched");
    EXPECT_FALSE(out.write(request, reply)) << "no output";

    for (const char* const carrier : {"tcp", "text", "text_ack", "local"}) {
        SCOPED_TRACE(carrier);
        connect(carrier);
        auto client = inBackground([&] { return out.write(request, reply); });
        // receive() reads without promising a reply, so the waiting write fails, yet the
        // connection stays, unlike after a message that cannot be written.
        EXPECT_EQ(receive(in), "ask");
        EXPECT_FALSE(client.get());
        EXPECT_EQ(out.getOutputCount(), 1);
    }

    connect();
    auto client = inBackground([&] { return out.write(request, reply); });
    Bottle received;
    // Here the reader does promise a reply and then closes, so the client must be woken by the
    // loss of the connection. The reply object has been through every failed write by now and
    // still holds its first value.
    EXPECT_TRUE(in.read(received, true));
    in.close();
    EXPECT_FALSE(client.get()) << "the peer went away";
    EXPECT_EQ(reply.toString(), "untouched");
}

TEST_F(PortTest, ABackgroundPortStillWaitsForAReply) {
    in.setReader(echo);
    out.enableBackgroundWrite(true);
    connect();
    Tracked first("first");
    Bottle request("second");
    Bottle reply;
    out.write(first);
    // The output may still be busy with the first message. A write that wants a reply waits its
    // turn instead of being skipped, so echo gets both, in order.
    EXPECT_TRUE(out.write(request, reply));
    EXPECT_EQ(reply.toString(), "second");
    closeBoth();
    EXPECT_THAT(echo.lines(), ElementsAre("first", "second"));
}

TEST_F(PortTest, AReplyOutlivesTheObjectItWasWrittenFrom) {
    ReaderOf replier([](ConnectionReader& connection) {
        std::string image = ints({CODE_LIST + CODE_INT, 1, 42});
        connection.getWriter()->appendExternalBlock(image.data(), image.size());
        // Overwriting the block before read() returns makes any later use of it visible: the
        // client would get 0xFF bytes instead of the list holding 42.
        image.assign(image.size(), '\xFF');
        return true;
    });
    in.setReader(replier);
    connect();
    Bottle request;
    Bottle reply;
    EXPECT_TRUE(out.write(request, reply));
    EXPECT_EQ(reply.toString(), "42");
    closeBoth();
}

TEST_F(PortTest, AReplyGetsOutEvenIfThePortClosesAtOnce) {
    for (int round = 0; round < 50; ++round) {
        auto client = inBackground([] {
            Bottle request("exit");
            Bottle reply;
            return Network::write("/in", request, reply) ? reply.toString() : "failed";
        });
        Bottle request;
        Bottle answer("bye");
        ASSERT_TRUE(in.read(request, true) && in.reply(answer));
        in.close();
        // The client must have its answer before /in is opened again for the next round, so that
        // the reply comes from the port that was closed right after reply().
        ASSERT_EQ(client.get(), "bye");
        ASSERT_TRUE(in.open("/in"));
    }
}

TEST_F(PortTest, InterruptWakesOnlyAReadThatIsWaiting) {
    connect();
    auto reading = inBackground([this] { return receive(in); });
    // An interrupt that comes before the other thread is waiting in read() has no effect, so it is
    // repeated until the read ends.
    ASSERT_TRUE(eventually([&] {
        in.interrupt();
        return isDone(reading);
    }));
    EXPECT_EQ(reading.get(), "nothing");

    in.interrupt();
    const auto writing = inBackground([this] { send(out, "next"); });
    EXPECT_EQ(receive(in), "next");
}

TEST_F(PortTest, ReadAndReplyFailOnAClosedPort) {
    // The read may start before or after the close; both orders must give "nothing".
    auto reading = inBackground([this] { return receive(in); });
    in.close();
    EXPECT_EQ(reading.get(), "nothing");
    EXPECT_EQ(receive(in), "nothing");
    Bottle answer;
    EXPECT_FALSE(in.reply(answer));
    Port unopened;
    EXPECT_EQ(receive(unopened), "nothing");
    EXPECT_FALSE(unopened.where().isValid());
}

TEST_F(PortTest, ABackgroundReaderIsToldOfAnInterruptAndOfTheEnd) {
    struct : PortReader {
        bool read(ConnectionReader& connection) override { return (signals += connection.isValid() ? 0 : 1) != 0; }
        int signals = 0;
    } reader;
    in.setReader(reader);
    in.interrupt();
    EXPECT_EQ(reader.signals, 1);
    // The first close adds the second signal. Closing again and interrupting a closed port add
    // none, so the count stays at 2.
    in.close();
    in.close();
    in.interrupt();
    EXPECT_EQ(reader.signals, 2);
}

TEST_F(PortTest, AReadSeesTheEnvelopeOfItsOwnMessage) {
    Bottle none("stale");
    // With no message read yet, asking for the envelope succeeds and empties the bottle.
    EXPECT_TRUE(in.getEnvelope(none));
    EXPECT_EQ(none.size(), 0);

    connect("fast_tcp");
    // All 100 messages are sent from this thread before any is read, which needs a carrier that
    // does not wait for the reader. The first read must then yield stamp 0, although stamp 99 has
    // been sent already.
    for (int count = 0; count < 100; ++count) {
        Stamp stamp(count, 1.5);
        ASSERT_TRUE(out.setEnvelope(stamp));
        send(out, "data");
    }
    for (int count = 0; count < 100; ++count) {
        Stamp stamp;
        ASSERT_EQ(receive(in), "data");
        ASSERT_TRUE(in.getEnvelope(stamp));
        ASSERT_EQ(stamp.getCount(), count);
        ASSERT_EQ(stamp.getTime(), 1.5);
    }
}

TEST_F(PortTest, EveryMessageCompletesExactlyOnce) {
    Tracked message("1");
    out.write(message);
    EXPECT_EQ(message.completions, 1) << "no outputs";

    Port second;
    second.setReader(echo);
    in.setReader(echo);
    ASSERT_TRUE(second.open("/second") && out.addOutput("/second") && out.addOutput("/in"));
    out.write(message);
    // Completion counts writes, not outputs: 1 becomes 2, not 3. With a callback, the callback is
    // completed in the message's place, so the write to the closed port below brings the message
    // from 2 to 3.
    EXPECT_EQ(message.completions, 2) << "two outputs";
    EXPECT_EQ(echo.size(), 2U);

    Tracked callback;
    out.write(message, &callback);
    EXPECT_EQ(callback.completions, 1);

    out.close();
    EXPECT_TRUE(out.write(message));
    EXPECT_EQ(message.completions, 3) << "closed";
}

TEST_F(PortTest, ABusyBackgroundOutputSkipsAMessage) {
    out.enableBackgroundWrite(true);
    connect();
    Tracked slow("slow");
    Tracked skipped("skipped");
    Tracked later("later");
    out.write(slow);
    // Nobody has read "slow" yet, so the output is busy: this message is dropped for it and
    // completes at once, while "slow" is still in use.
    out.write(skipped);
    EXPECT_TRUE(out.isWriting());
    EXPECT_EQ(slow.completions, 0);
    EXPECT_EQ(skipped.completions, 1);

    EXPECT_EQ(receive(in), "slow");
    // Without this wait, "later" could find the output still busy and be skipped as well.
    ASSERT_TRUE(eventually([this] { return !out.isWriting(); }));
    EXPECT_EQ(slow.completions, 1);
    out.write(later);
    EXPECT_EQ(receive(in), "later");
    closeBoth();
}

TEST_F(PortTest, AMessageThatCannotBeWrittenEndsItsConnection) {
    struct : PortWriter {
        bool write(ConnectionWriter& /*writer*/) override { return false; }
    } broken;
    connect();
    // The write itself reports success; the failure shows in the output being gone at once. The
    // other end notices a little later, hence the wait.
    EXPECT_TRUE(out.write(broken));
    EXPECT_EQ(out.getOutputCount(), 0);
    EXPECT_TRUE(eventually([this] { return in.getInputCount() == 0; }));
}

TEST_F(PortTest, ReopeningKeepsTheReaderAndTheWriteMode) {
    Gate gate;
    ReaderOf reader([&](ConnectionReader& connection) {
        gate.pass();
        return echo.read(connection);
    });
    in.setReader(reader);
    out.enableBackgroundWrite(true);
    ASSERT_TRUE(in.open("/in2") && out.open("/out2") && out.addOutput("/in2"));
    EXPECT_EQ(in.getName(), "/in2");
    EXPECT_FALSE(Network::queryName("/in").isValid());

    Bottle message("again");
    // The reader is held at the gate, which opens only after this write returns. A write that had
    // lost its background mode could wait for the reader for ever.
    out.write(message);
    gate.open();
    closeBoth();
    EXPECT_THAT(echo.lines(), ElementsAre("again"));
}

TEST_F(PortTest, OpenSaysWhyItFailed) {
    Port port;
    EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(port.open(Contact::byName("/x"), false)); }),
                HasSubstr("Port /x failed to activate (invalid address)"));
    const int taken = in.where().getPort();
    EXPECT_THAT(
        stderrOf([&] { EXPECT_FALSE(port.open(Contact::byName("/x").addSocket("tcp", "127.0.0.1", taken), false)); }),
        HasSubstr("Port /x failed to activate at tcp://127.0.0.1:" + std::to_string(taken) + " (address conflict)"));

    // A port that did not register a name does not unregister it.
    EXPECT_THAT(
        stderrOf([&] { EXPECT_TRUE(port.open(Contact::byName("/in").addSocket("tcp", "127.0.0.1", 9000), false)); }),
        HasSubstr("Port /in active at tcp://127.0.0.1:9000"));
    // This port used the name /in without registering it, so closing it must leave the entry of
    // the real /in, with its own port number, in place.
    port.close();
    EXPECT_EQ(Network::queryName("/in").getPort(), taken);
}

TEST_F(PortTest, ACreatorsReadersServeTheirConnectionsSideBySide) {
    struct Creator : PortReaderCreator {
        PortReader* create() override {
            return new ReaderOf([this](ConnectionReader& connection) {
                ++inside;
                // Each reader waits for the other to get in, through the counter they share in the
                // creator. Served one after the other, the first would wait in vain.
                return Bottle().read(connection) && eventually([this] { return inside == 2; });
            });
        }
        std::atomic<int> inside = 0;
    } creator;
    in.setReaderCreator(creator);
    const PlainSocket first = typeTo(in);
    const PlainSocket second = typeTo(in);
    first.send("d\r\n1\r\n");
    second.send("d\r\n2\r\n");
    EXPECT_TRUE(eventually([&] { return creator.inside == 2; }));
    in.close();
}

TEST_F(PortTest, LogOutputsGetWhatThePortReceivedAndAnswered) {
    Port logger;
    ASSERT_TRUE(logger.open("/logger") && in.addOutput("/logger", "fast_tcp+log.in"));
    in.setReader(echo);
    Bottle request("get (1 2.5)");
    Bottle reply;
    for (const bool background : {false, true}) {
        in.enableBackgroundWrite(background);
        for (const char* const carrier : {"tcp", "text_ack"}) {
            SCOPED_TRACE(carrier);
            connect(carrier);
            // A log output carries what the port receives, not what it writes, so the logger's
            // next message is "plain 1".
            send(in, "not for the log");
            send(out, "plain 1");
            EXPECT_EQ(receive(logger), "plain 1");
            // In background mode a busy log output would skip the next entry, so each one has to
            // be finished before more traffic comes.
            ASSERT_TRUE(eventually([this] { return !in.isWriting(); }));
            EXPECT_TRUE(out.write(request, reply));
            EXPECT_EQ(reply, request);
            EXPECT_EQ(receive(logger), "[rpc] (get (1 2.5)) (get (1 2.5))");
            ASSERT_TRUE(eventually([this] { return !in.isWriting(); }));
        }
    }
}

} // namespace
} // namespace vorn::test
