/*
 * Checks the sending protocol against a plain socket that plays the receiver: the exact bytes of a
 * message, and how replies and acknowledgements are told apart. Sender does the handshake and
 * removes it from the peer's input, so what the peer receives next belongs to messages. Answers
 * are mostly queued before the write that waits for them, which lets one thread play both sides.
 * Large messages need a second thread, and tests of bounds and of the number of writes use streams
 * in memory.
 */
#include "Peers.h"
#include "support/Capture.h"

#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/FakeTwoWayStream.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/StringInputStream.h>

#include <gmock/gmock.h>

#include <future>
#include <optional>
#include <vector>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;
using namespace std::string_literals;

const std::string kAck = framed(0);

TEST(Sending, MessageIsIndexThenCommandThenContent) {
    Sender sender;
    sender.open("tcp");
    BufferedConnectionWriter message;
    message.appendInt(42);
    // What is written from here on goes in front of the integer, so the command's 8 bytes come
    // before the 4 of the number, in the lengths as in the content.
    message.addToHeader();
    PortCommand('d', "").write(message);
    // Queued beforehand, because write() does not return until it has the acknowledgement.
    sender.peer.send(kAck);
    EXPECT_TRUE(sender.protocol->write(message));
    sender.protocol->close();
    EXPECT_EQ(sender.peer.receiveAll(), hex("56 4F 0A 00 00 00 52 4E, 02 01 FF FF FF FF FF FF FF FF,"
                                            "08 00 00 00, 04 00 00 00, 00 00 00 00,"
                                            "00 00 00 00 7E 64 00 01, 2A 00 00 00"));
}

TEST(Sending, CarriersWithoutAcknowledgementsWaitForNone) {
    const std::pair<const char*, std::string> cases[] = {
        {"fast_tcp", framed(7780) + senderName("/a") + indexed(imageOf("1")) + indexed(imageOf("2"))},
        {"text", "CONNECT /a\r\n1\r\n2\r\n"},
        {"name_ser", "NAME_SERVER 1\r\nNAME_SERVER 2\r\n"},
    };
    for (const auto& [carrier, expected] : cases) {
        const Sender sender;
        // These eight bytes are all the peer ever says. A carrier that waited for an
        // acknowledgement after a message would hang here.
        sender.peer.send(framed(1));
        ASSERT_TRUE(sender.protocol->open({"/a", "/b", carrier}));
        EXPECT_TRUE(sender.write("1") && sender.write("2"));
        EXPECT_EQ(sender.peer.receive(expected.size()), expected);
    }
}

TEST(Sending, AnyNumberOfBlocksArrivesWhole) {
    constexpr int kBlockLength = 3001;
    // The index counts its blocks in one byte, so 255 is the most it can list; the two larger
    // counts need blocks to be merged.
    for (const int count : {255, 256, 3000}) {
        SCOPED_TRACE(count);
        std::string content(count * kBlockLength, '\0');
        for (std::size_t at = 0; at < content.size(); ++at) {
            // The pattern repeats after 251 bytes, which does not divide 3001, so neighbouring
            // blocks differ and a swapped or missing one shows.
            content[at] = static_cast<char>(at % 251);
        }
        BufferedConnectionWriter message;
        for (int block = 0; block < count; ++block) {
            message.appendExternalBlock(&content[block * kBlockLength], kBlockLength);
        }
        std::string expected = framed(10) + hex("FF 01 FF FF FF FF FF FF FF FF");
        for (int block = 0; block < 254; ++block) {
            expected += ints({kBlockLength});
        }
        // The 255th length covers all that remains: 3001 for 255 blocks, 6002 for 256, and 2746 *
        // 3001 = 8240746 for 3000. The 0 after it is the size of the reply part.
        expected += ints({(count - 254) * kBlockLength, 0}) + content;

        Sender sender;
        sender.open("fast_tcp");
        // The content can exceed the socket's buffers, so the peer has to read while the write is
        // under way.
        auto sent = std::async(std::launch::async, [&] { return sender.protocol->write(message); });
        // Compared outside EXPECT_EQ, so that a failure does not print megabytes.
        EXPECT_TRUE(sender.peer.receive(expected.size()) == expected);
        EXPECT_TRUE(sent.get());
    }
}

TEST(Sending, ClosingWithTheGreetingUnreadLosesNothing) {
    Sender sender;
    sender.open("text");
    // Closing a TCP socket that has unread input can reset the connection and discard data still
    // on its way. The peer's greeting is such input, and 16 MiB read in small pieces leave plenty
    // on its way at the close.
    const std::string line(16 << 20, 'x');
    const auto sent = std::async(std::launch::async, [&] {
        BufferedConnectionWriter message(true);
        message.appendExternalBlock(line);
        EXPECT_TRUE(sender.protocol->write(message));
        sender.protocol->close();
    });
    std::size_t received = 0;
    while (const std::size_t count = sender.peer.receive(512).size()) {
        received += count;
    }
    EXPECT_EQ(received, line.size());
}

TEST(Sending, MessageTooLongForAnIndexIsRefused) {
    Sender sender;
    sender.open("tcp");
    const std::string block(1 << 20, 'x');
    BufferedConnectionWriter message;
    // 2048 blocks of 2^20 bytes make 2^31, one more than an int can hold. The message is refused
    // before a single byte goes out, so the peer receives nothing.
    for (int count = 0; count < 2048; ++count) {
        message.appendExternalBlock(block);
    }
    EXPECT_FALSE(sender.protocol->write(message));
    sender.protocol->close();
    EXPECT_EQ(sender.peer.receiveAll(), "");
}

TEST(Sending, EachReplyBelongsToItsMessageWhateverCameBefore) {
    const struct {
        const char* carrier;
        std::string before;
        bool replied;
        std::string answer;
    } cases[] = {
        {"tcp", kAck, false, imageOf("yes") + kAck},
        {"tcp", imageOf("first") + kAck, true, imageOf("yes") + kAck},
        {"tcp", imageOf("first") + framed(3) + "abc", true, imageOf("yes") + kAck},
        {"tcp", imageOf("first") + imageOf("and more") + kAck, true, imageOf("yes") + kAck},
        {"tcp", ints({-7, -7, -7}) + kAck, false, imageOf("yes") + kAck},
        {"fast_tcp", imageOf("first"), true, imageOf("yes")},
        {"text_ack", "<ACK>\r\n", false, "yes\r\n<ACK>\r\n"},
        {"text_ack", "first\r\nand\r\nmore\r\n<ACK>\r\n", true, "yes\r\n<ACK>\r\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.carrier + ": "s + each.before);
        Sender sender;
        sender.open(each.carrier);
        // Both answers are there from the start, so reading the first one must stop exactly where
        // the second begins.
        sender.peer.send(each.before + each.answer);
        sender.peer.finishSending();
        Bottle reply;
        EXPECT_TRUE(sender.write("one", &reply));
        EXPECT_EQ(sender.protocol->gotReply(), each.replied);
        EXPECT_EQ(reply.toString(), each.replied ? "first" : "");
        EXPECT_TRUE(sender.write("two", &reply));
        EXPECT_TRUE(sender.protocol->gotReply());
        EXPECT_EQ(reply.toString(), "yes");
    }
}

TEST(Sending, CarrierWithoutRepliesGivesAHintAndGoesOn) {
    Sender sender;
    sender.open("text");
    Bottle reply("untouched");
    // The missing reply is no failure: the write succeeds, and the handler is not called.
    EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(sender.write("1", &reply)); }),
              "vorn: connection /a->text->/b does not support replies (try \"tcp\" or \"text_ack\")\n");
    EXPECT_FALSE(sender.protocol->gotReply());
    EXPECT_EQ(reply.toString(), "untouched");
    EXPECT_TRUE(sender.protocol->isOk());
}

TEST(Sending, BadAcknowledgementFailsOnlyItsOwnMessage) {
    Sender sender;
    sender.open("tcp");
    // The first message has no reply handler, yet a reply comes where its acknowledgement should
    // be. That write fails, but the reply and the acknowledgement after it are used up, which
    // leaves the second message in step.
    sender.peer.send(imageOf("nobody asked") + kAck + imageOf("yes") + kAck);
    Bottle reply;
    EXPECT_FALSE(sender.write("one"));
    EXPECT_TRUE(sender.write("two", &reply));
    EXPECT_EQ(reply.toString(), "yes");
}

TEST(Sending, FailsWhenThePeerLeavesBeforeItAcknowledges) {
    // The peer leaves after nothing, after two bytes of an acknowledgement, after the head of a
    // list of five elements, or inside an open parenthesis. A half reply must not count as a
    // reply.
    const std::pair<const char*, std::string> cases[] = {
        {"tcp", ""}, {"tcp", "VO"}, {"tcp", ints({256, 5})}, {"text_ack", ""}, {"text_ack", "(half a"}};
    for (const auto& [carrier, lastWords] : cases) {
        Sender sender;
        sender.open(carrier);
        sender.peer.send(lastWords);
        sender.peer.finishSending();
        Bottle reply;
        EXPECT_FALSE(sender.write("1", &reply)) << carrier << ": " << lastWords;
        EXPECT_FALSE(sender.protocol->gotReply());
        EXPECT_FALSE(sender.protocol->isOk());
    }
}

TEST(Sending, AnAnswerTakesNoMoreThanItsBoundCountingWhatIsNotKept) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
        bool over;
    } cases[] = {
        {"ab\ncd\n", {"ab", "cd"}, false},
        {"ab\ncd\nx", {"ab", "cd"}, true},
        {"ab\ncde\n", {"ab"}, true},
        {"a\\\nb\n", {"ab"}, false},
        // What is not kept still counts.
        {"a\r\r\r\0\0\n"s, {}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.bytes);
        StringInputStream stream(each.bytes);
        AnswerLines answer(stream, "/b", {"127.0.0.1", 10002}, "its reply", 6);
        std::vector<std::string> lines;
        const std::string log = stderrOf([&] {
            for (std::optional<std::string> line = answer.next(); line; line = answer.next()) {
                lines.push_back(*line);
            }
        });
        EXPECT_EQ(lines, each.lines);
        EXPECT_EQ(answer.overflowed(), each.over);
        EXPECT_EQ(log,
                  each.over
                      ? "vorn: Dropped the connection to /b at tcp://127.0.0.1:10002: its reply went past 6 bytes\n"
                      : "");
    }
}

TEST(Sending, AGreetingOrAnAcknowledgementPastItsBoundFailsTheConnection) {
    const std::string ack = "\r\n<ACK>\r\n";
    const struct {
        std::string answer;
        const char* complaint;
        const char* carrier = "text_ack";
    } cases[] = {
        {std::string(peer::kMaxProtocolLine, 'x') + ack, "its greeting went past 65536 bytes"},
        {"Welcome /a\r\n" + std::string(peer::kMaxTextMessage, 'x') + ack,
         "its acknowledgement went past 33554432 bytes"},
        {std::string(peer::kMaxProtocolLine, 'x') + "\r\n", "its first line went past 65536 bytes", "http"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.complaint);
        auto stream = std::make_unique<FakeTwoWayStream>();
        stream->getStringInputStream().add(each.answer);
        Protocol protocol(std::move(stream));
        const std::string log = stderrOf([&] {
            BufferedConnectionWriter message(true);
            Bottle("1").write(message);
            // Either call may be the one that fails, since the greeting need not be read while
            // opening; the complaint tells which bound was passed.
            EXPECT_FALSE(protocol.open({"/a", "/b", each.carrier}) && protocol.write(message));
        });
        EXPECT_THAT(log, testing::HasSubstr(each.complaint));
    }
}

/// Keeps apart what a socket would send in separate system calls.
struct WriteLog final : FakeTwoWayStream, OutputStream {
    // The log is its own output stream, while input still comes from the fake stream's string.
    OutputStream& getOutputStream() override { return *this; }
    void write(std::string_view block) override { writes.emplace_back(block); }
    void writeBlocks(std::span<const std::string_view> blocks) override {
        // One entry for the whole call, however many blocks it has.
        writes.emplace_back();
        for (const std::string_view block : blocks) {
            writes.back() += block;
        }
    }
    void close() override {}
    bool isOk() const override { return true; }

    std::vector<std::string> writes;
};

TEST(Sending, MessageAndAnswerAreOneWriteEach) {
    auto stream = std::make_unique<WriteLog>();
    // Stays valid after the move below, because the protocol then owns the stream and lives to the
    // end of the test.
    WriteLog& log = *stream;
    log.getStringInputStream().add(framed(7908) + senderName("/a") + indexOf({}) + kAck);
    Protocol protocol(std::move(stream));
    ASSERT_TRUE(protocol.open("/b"));
    // Forgets what the handshake wrote.
    log.writes.clear();

    protocol.beginRead().getWriter()->appendInt(7);
    protocol.endRead();
    BufferedConnectionWriter message;
    message.appendExternalBlock("ab");
    message.appendExternalBlock("cde");
    EXPECT_TRUE(protocol.write(message));
    // The reply shares a write with its acknowledgement, and the index shares one with both
    // blocks.
    EXPECT_EQ(log.writes, (std::vector{ints({7}) + kAck, indexOf({2, 3}) + "abcde"}));
}

} // namespace
} // namespace vorn::test
