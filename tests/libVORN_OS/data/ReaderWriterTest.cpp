#include <vorn/os/impl/MemoryReader.h>

#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/Stamp.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/StringOutputStream.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <climits>

namespace vorn::os::impl {
namespace {

using namespace std::string_literals;
using namespace test;
using testing::ElementsAre;

/// A connection that hands over one byte at a time, as a network may.
class Trickle : public TwoWayStream, public InputStream {
public:
    explicit Trickle(std::string bytes) : source(std::move(bytes)) {}

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override { return source.read(block.first(1)); }
    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return sent; }
    const Address& getLocalAddress() const override { return local; }
    const Address& getRemoteAddress() const override { return remote; }
    bool isOk() const override { return true; }
    void close() override {}

    StringOutputStream sent;

private:
    StringInputStream source;
    Address local{"here", 1};
    Address remote{"there", 2};
};

std::vector<std::size_t> lengthsOf(const SizedWriter& writer) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < writer.count(); ++i) {
        lengths.push_back(writer.length(i));
    }
    return lengths;
}

TEST(NetType, ReadsLines) {
    StringInputStream stream("ab\\\r\nc\r\ntwo\\\\\n\\q\0\xFF\n\nunfinished"s);
    bool success = false;
    for (const char* expected : {"abc", R"(two\\)", "\\q\xFF", ""}) {
        EXPECT_EQ(NetType::readLine(stream, '\n', &success), expected);
        EXPECT_TRUE(success);
    }
    EXPECT_EQ(NetType::readLine(stream, '\n', &success), "");
    EXPECT_FALSE(success);
}

TEST(NetType, ReadsALineWithinItsBoundOrNone) {
    const struct {
        std::string bytes;
        const char* line;
        NetType::LineEnd end;
    } cases[] = {
        {"abcd\n", "abcd", NetType::LineEnd::complete},
        {"a\\\nb\nrest", "ab", NetType::LineEnd::complete},
        {"ab\\\ncd\n", "", NetType::LineEnd::tooLong},
        {"abcde\n", "", NetType::LineEnd::tooLong},
        // What is not kept still counts.
        {"\r\r\r\r\r\n", "", NetType::LineEnd::tooLong},
        {"abc", "", NetType::LineEnd::streamEnded},
    };
    for (const auto& each : cases) {
        StringInputStream stream(each.bytes);
        NetType::LineEnd end{};
        EXPECT_EQ(NetType::readLine(stream, 5, end), each.line) << each.bytes;
        EXPECT_EQ(end, each.end) << each.bytes;
    }
}

TEST(NetType, DiscardsOnlyWhatIsThere) {
    StringInputStream stream(std::string(5000, 'x') + "yz");
    EXPECT_EQ(NetType::readDiscard(stream, 5000), 5000);
    EXPECT_EQ(stream.read(), 'y');
    EXPECT_EQ(NetType::readDiscard(stream, -3), -1);
    EXPECT_EQ(NetType::readDiscard(stream, INT_MAX), -1);
}

TEST(NetType, ConvertsIntegersAndChecksums) {
    std::string code(4, '\0');
    EXPECT_TRUE(NetType::toNetInt32(-2, code));
    EXPECT_EQ(code, hex("FE FF FF FF"));
    EXPECT_EQ(NetType::fromNetInt32(hex("01 02 00 00")), 513);
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(NetType::toNetInt32(1, Bytes(code).first(3))); }),
              "vorn: not enough room for integer\n");
    EXPECT_EQ(NetType::toInt(" -012x"), -12);
    EXPECT_EQ(NetType::crc32("123456789", 9), 0xCBF43926);
}

TEST(ManagedBytes, CopyLetsGoOfBorrowedMemory) {
    std::string borrowed = "abc";
    ManagedBytes bytes(borrowed);
    bytes.copy();
    borrowed[0] = 'x';
    bytes.setUsed(2);
    EXPECT_EQ(bytes.usedBytes(), "ab");
}

TEST(StreamConnectionReader, WaitsForFieldsThatComeInPieces) {
    Trickle connection(ints({7}) + hex("00 00 00 00 00 00 F8 3F") + "hi\0!"s + "ab");
    StreamConnectionReader reader;
    EXPECT_FALSE(reader.isValid());
    reader.reset(connection, &connection, Route(), 18, false);
    EXPECT_EQ(reader.expectInt(), 7);
    EXPECT_EQ(reader.expectDouble(), 1.5);
    EXPECT_EQ(reader.expectString(4), "hi");
    EXPECT_EQ(reader.getSize(), 2U);
    EXPECT_FALSE(reader.isError());
    EXPECT_EQ(reader.expectInt(), 0);
    EXPECT_TRUE(reader.isError());
}

TEST(StreamConnectionReader, ReadsNothingAfterAFailure) {
    MemoryReader reader(ints({7}) + "line\n");
    EXPECT_EQ(reader.expectString(-1), "");
    EXPECT_EQ(reader.expectInt(), 0);
    EXPECT_EQ(reader.expectLine(), "");
    EXPECT_TRUE(reader.isError());
    EXPECT_EQ(reader.getWriter(), nullptr);
    EXPECT_FALSE(reader.getRemoteContact().isValid());
}

TEST(StreamConnectionReader, ChargesATextMessageForTheBytesThatItsLinesDrop) {
    std::string line;
    while (line.size() < (1 << 20) - 1) {
        line += line.size() % 2 == 0 ? '\r' : '\0';
    }
    line += '\n';
    std::string lines;
    for (std::size_t count = 0; count <= peer::kMaxTextMessage / line.size(); ++count) {
        lines += line;
    }
    StringInputStream input(lines);
    Trickle connection("");
    StreamConnectionReader reader;
    reader.reset(input, &connection, Route("/from", "/to", "text"), 0, true);
    const std::string log = stderrOf([&] {
        while (!reader.isError()) {
            EXPECT_EQ(reader.expectText('\n'), "");
        }
    });
    EXPECT_EQ(log, concat("vorn: Dropped the connection from /from at tcp://there:2: a text message went past ",
                          peer::kMaxTextMessage, " bytes\n"));
}

TEST(StreamConnectionReader, RepliesInTextAfterReadingTextAsBinary) {
    Trickle connection("4 2.5\r\n");
    StreamConnectionReader reader;
    reader.reset(connection, &connection, Route("/from", "/to", "text"), 0, true);
    Stamp stamp;
    ASSERT_TRUE(stamp.read(reader));
    EXPECT_EQ(Address::fromContact(reader.getRemoteContact()), Address("there", 2, "tcp", "/from"));
    EXPECT_EQ(Address::fromContact(reader.getLocalContact()), Address("here", 1, "tcp", "/to"));

    reader.getWriter()->appendString("forgotten");
    stamp.update(3);
    stamp.write(*reader.getWriter());
    reader.flushWriter();
    reader.flushWriter();
    EXPECT_EQ(connection.sent.toString(), "5 3.0\r\n");
}

TEST(BufferedConnectionWriter, PoolsSmallPiecesAndKeepsTheirOrder) {
    const std::string large(5000, 'L');
    const std::string external = "external";
    BufferedConnectionWriter writer;
    for (int round = 0; round < 2; ++round) { // The second round runs in the first one's memory.
        std::string expected;
        for (int i = 0; i < 300; ++i) {
            writer.appendInt(i);
            expected += ints({i});
        }
        writer.appendBlockCopy(large);
        writer.appendString("a", '\n');
        writer.appendString("b", 0);
        writer.appendString("c", ';');
        writer.appendExternalBlock(external);
        writer.addToHeader();
        writer.appendInt(-1);
        writer.appendExternalString(external);

        EXPECT_THAT(lengthsOf(writer), ElementsAre(13, 1024, 176, 5000, 6, 8));
        EXPECT_EQ(writer.data(5), external.data());
        EXPECT_EQ(writer.toString(), concat(ints({-1}), external, '\0', expected, large, "a\r\nb\0c"s, external));
        writer.clear();
    }
}

TEST(Stamp, CountsAroundAndTravelsAsABottle) {
    Stamp stamp;
    EXPECT_FALSE(stamp.isValid());
    for (const int before : {-1, -9, 32767, INT_MAX}) {
        stamp = Stamp(before, 0);
        stamp.update(1.5);
        EXPECT_EQ(stamp.getCount(), 0);
    }
    const std::string image = ints({256, 2, 1, 0, 10}) + hex("00 00 00 00 00 00 F8 3F");
    EXPECT_EQ(bytesOf(stamp), image);
    EXPECT_FALSE(readFrom(ints({256, 2, 1, 0, 9, 0, 0}), stamp));
    EXPECT_FALSE(readFrom(image.substr(0, 27), stamp));
    EXPECT_FALSE(stamp.isValid());
}

} // namespace
} // namespace vorn::os::impl
