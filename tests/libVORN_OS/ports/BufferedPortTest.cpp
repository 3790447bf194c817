#include <vorn/os/BufferedPort.h>

#include "PortPair.h"
#include "support/Capture.h"

#include <vorn/os/Stamp.h>

namespace vorn::test {
namespace {

using namespace os;
using testing::ElementsAre;

std::string textOf(const Bottle* message) { return message != nullptr ? message->toString() : "nothing"; }

struct Collector : TypedReaderCallback<Bottle>, Journal {
    using TypedReaderCallback<Bottle>::onRead;
    void onRead(Bottle& message) override { add(message.toString()); }
};

class ReaderBufferTest : public PortPair {
protected:
    ReaderBufferTest() {
        buffer.attach(in);
        connect();
    }

    void sendAll(std::initializer_list<const char*> texts) {
        for (const char* const text : texts) {
            send(out, text);
        }
    }

    Collector collector;
    PortReaderBuffer<Bottle> buffer;
};

TEST_F(ReaderBufferTest, KeepsOnlyTheNewestUnlessStrict) {
    sendAll({"1", "2", "3"});
    EXPECT_EQ(textOf(buffer.read()), "3");
    EXPECT_EQ(textOf(buffer.lastRead()), "3");
    EXPECT_EQ(buffer.read(false), nullptr);
    EXPECT_EQ(buffer.lastRead(), nullptr);

    buffer.setStrict();
    sendAll({"4", "5", "6", "7"});
    EXPECT_EQ(buffer.getPendingReads(), 4);
    EXPECT_EQ(textOf(buffer.read()), "4");
    EXPECT_EQ(textOf(buffer.read()), "5");
    buffer.setStrict(false);
    EXPECT_EQ(textOf(buffer.read()), "7");
    EXPECT_EQ(buffer.getPendingReads(), 0);
}

TEST_F(ReaderBufferTest, AnObjectIsUsedAgainUnlessItIsAcquired) {
    EXPECT_EQ(buffer.acquire(), nullptr);
    send(out, "kept");
    const Bottle* const kept = buffer.read();
    void* const key = buffer.acquire();
    for (int count = 0; count < 5; ++count) {
        send(out, "other");
        EXPECT_NE(buffer.read(), kept);
    }
    EXPECT_EQ(textOf(kept), "kept");

    buffer.release(key);
    send(out, "new");
    EXPECT_EQ(buffer.read(), kept);
}

TEST_F(ReaderBufferTest, RequestsGoToTheReplier) {
    buffer.setReplier(echo);
    Bottle request("ask");
    Bottle reply;
    send(out, "tell");
    EXPECT_TRUE(out.write(request, reply));
    EXPECT_THAT(echo.lines(), ElementsAre("ask"));
    EXPECT_EQ(textOf(buffer.read()), "tell");
}

TEST_F(ReaderBufferTest, InterruptingThePortClosesIt) {
    EXPECT_EQ(buffer.getName(), "/in");
    auto reading = inBackground([this] { return buffer.read(); });
    in.interrupt();
    EXPECT_EQ(reading.get(), nullptr);
    EXPECT_TRUE(buffer.isClosed());
    EXPECT_EQ(buffer.read(), nullptr);
    EXPECT_EQ(buffer.getName(), "");
}

TEST_F(ReaderBufferTest, ACallbackCanBeReplacedAndDisabledWhileThePortIsOpen) {
    Collector second;
    buffer.useCallback(collector);
    send(out, "1");
    ASSERT_TRUE(eventually([&] { return collector.size() == 1; }));
    buffer.useCallback(second);
    send(out, "2");
    ASSERT_TRUE(eventually([&] { return second.size() == 1; }));
    buffer.disableCallback();

    auto reading = inBackground([this] { return textOf(buffer.read()); });
    send(out, "3");
    EXPECT_EQ(reading.get(), "3");
    EXPECT_THAT(collector.lines(), ElementsAre("1"));
    EXPECT_THAT(second.lines(), ElementsAre("2"));
    buffer.useCallback(collector);
}

TEST_F(ReaderBufferTest, LentObjectsAreGivenBackOnceTheyAreNotNeeded) {
    Tracked first("1");
    Tracked second("2");
    Tracked third("3");
    {
        PortReaderBuffer<Bottle> lent;
        EXPECT_TRUE(lent.acceptObject(&first, &first) && lent.acceptObject(&second, &second));
        EXPECT_EQ(first.completions, 1);
        EXPECT_EQ(lent.read(), &second);
        EXPECT_TRUE(lent.acceptObject(&third, &third));
        EXPECT_EQ(second.completions, 0);
        EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(lent.forgetObject(&third, &third)); }),
                  "Sorry, forgetting not implemented yet\n");
    }
    EXPECT_THAT((std::vector<int>{first.completions, second.completions, third.completions}), ElementsAre(1, 1, 1));
}

using BufferTest = PortPair;

TEST_F(BufferTest, AFullBufferMakesTheSenderWaitButNotAClose) {
    PortReaderBuffer<Bottle> buffer(2);
    buffer.setStrict();
    buffer.attach(in);
    connect("fast_tcp");
    for (int count = 0; count < 50; ++count) {
        send(out, std::to_string(count));
    }
    for (int count = 0; count < 40; ++count) {
        ASSERT_TRUE(eventually([&] { return buffer.getPendingReads() >= 2; }));
        ASSERT_EQ(buffer.getPendingReads(), 2);
        ASSERT_EQ(textOf(buffer.read()), std::to_string(count));
    }
    in.close();
}

TEST_F(BufferTest, APortAndItsBufferMayGoInEitherOrder) {
    {
        PortReaderBuffer<Bottle> buffer;
        buffer.attach(in);
        in.interrupt();
    }
    EXPECT_FALSE(Network::queryName("/in").isValid());
    ASSERT_TRUE(in.open("/in"));
    connect("fast_tcp");
    send(out, "to the owner");
    EXPECT_EQ(receive(in), "to the owner");

    PortReaderBuffer<Bottle> buffer;
    auto neverOpened = std::make_unique<Port>();
    buffer.attach(*neverOpened);
    neverOpened.reset();
    EXPECT_TRUE(buffer.isClosed());
}

TEST_F(BufferTest, AWriterReusesAnObjectOnlyWhenItHasBeenSent) {
    PortWriterBuffer<Tracked> writer;
    writer.attach(out);
    Tracked& first = writer.prepare();
    writer.write();
    writer.write();
    EXPECT_EQ(first.completions, 1);
    EXPECT_EQ(&writer.prepare(), &first);

    connect();
    first.fromString("first");
    writer.write();
    Tracked& second = writer.prepare();
    EXPECT_NE(&second, &first);
    second.fromString("second");
    const auto strict = inBackground([&] { writer.write(true); });
    EXPECT_EQ(receive(in), "first");
    EXPECT_EQ(receive(in), "second");
}

TEST_F(BufferTest, AWriterIsNotLeftWaitingByAConnectionThatClosesInMidWrite) {
    PortWriterBuffer<Tracked> writer;
    writer.attach(out);
    connect();
    Tracked& message = writer.prepare();
    writer.write();
    EXPECT_TRUE(Network::disconnect("/out", "/in"));
    writer.finishWrites();
    EXPECT_EQ(message.completions, 1);
}

TEST_F(BufferTest, ABufferedPortWaitsOutAnUnreadableMessageAndCanBeReopened) {
    BufferedPort<Stamp> stamps;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(stamps.open("/stamps") && out.addOutput("/stamps"));
        auto reading = inBackground([&] { return stamps.read(); });
        send(out, "no stamp");
        Stamp stamp(7, 1.5);
        out.write(stamp);
        const Stamp* const received = reading.get();
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(received->getCount(), 7);

        reading = inBackground([&] { return stamps.read(); });
        round == 0 ? stamps.close() : stamps.interrupt();
        EXPECT_EQ(reading.get(), nullptr);
        EXPECT_EQ(stamps.read(), nullptr);
    }
}

TEST_F(BufferTest, ABufferedPortCanBeItsOwnCallback) {
    struct Doubler : BufferedPort<Bottle> {
        ~Doubler() override { disableCallback(); }
        using BufferedPort<Bottle>::onRead;
        void onRead(Bottle& message) override {
            prepare().fromString(std::to_string(2 * message.get(0).asInt()));
            write(true);
        }
    } doubler;
    doubler.useCallback(doubler);
    ASSERT_TRUE(doubler.open("/doubler") && doubler.addOutput("/in") && out.addOutput("/doubler"));
    send(out, "21");
    EXPECT_EQ(receive(in), "42");
}

} // namespace
} // namespace vorn::test
