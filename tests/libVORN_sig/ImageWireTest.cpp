/*
 * Checks what an image looks like on a connection and how a receiver copes with good, odd and
 * broken messages. Most cases send an image built with imageOf through bytesOf, or put a message
 * together by hand with header(), then feed it to readFrom and compare rows. A FlexImage takes on
 * the type that arrives, while an ImageOf keeps its own and converts. Where memory matters,
 * bytesAllocatedBy measures the read; it adds up requests and never subtracts what is freed, so it
 * bounds the total and not the peak.
 */
#include <vorn/sig/Image.h>

#include "Allocations.h"
#include "Pictures.h"
#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/MemoryReader.h>

#include <gtest/gtest.h>

#include <climits>

namespace vorn::sig {
namespace {

using namespace std::string_literals;
using test::bytesOf;
using test::Form;
using test::imageOf;
using test::readFrom;
using test::Rows;
using test::rowsOf;

// The size is sent twice, once among the five layout numbers and once more right before the
// buffer. The arguments are not checked against each other, which lets the tests build headers
// that lie.
std::string header(int code, int pixelSize, int size, int quantum, int width, int height) {
    return test::ints({256, 4, 9, 7627117, 9, code, 257, 5, pixelSize, size, quantum, width, height, 12, size});
}

TEST(ImageWire, IsAHeaderAndTheBufferWhichReadAsABottle) {
    FlexImage image = imageOf(PIXEL_RGB, 3, {"\1\2\3\4\5\6", "\7\10\11\12\13\14"});
    // Two RGB pixels take 6 bytes, padded to 8, so two rows make the 16 bytes announced. The
    // escapes are octal: \14 is the 12 seen in the text below.
    EXPECT_EQ(bytesOf(image), header(PIXEL_RGB, 3, 16, 8, 2, 2) + "\1\2\3\4\5\6\0\0\7\10\11\12\13\14\0\0"s);

    const std::string text = "[mat] [rgb] (3 16 8 2 2) {1 2 3 4 5 6 0 0 7 8 9 10 11 12 0 0}";
    os::Bottle bottle;
    ASSERT_TRUE(readFrom(bytesOf(image), bottle));
    EXPECT_EQ(bottle.toString(), text);
    EXPECT_EQ(bytesOf(image, Form::text), text + "\r\n");

    Image untyped;
    EXPECT_EQ(bytesOf(untyped), header(0, 0, 0, 0, 0, 0));
}

TEST(ImageWire, EveryTypeSurvivesEachFormThatCanNameIt) {
    const std::pair<int, int> types[] = {
        {PIXEL_MONO, 1},       {PIXEL_MONO16, 2},   {PIXEL_MONO_SIGNED, 1}, {PIXEL_INT, 4},
        {PIXEL_MONO_FLOAT, 4}, {PIXEL_RGB, 3},      {PIXEL_BGR, 3},         {PIXEL_RGBA, 4},
        {PIXEL_BGRA, 4},       {PIXEL_RGB_INT, 12}, {PIXEL_RGB_SIGNED, 3},  {PIXEL_RGB_FLOAT, 12},
        {PIXEL_HSV, 3},        {PIXEL_RAW16, 2},    {PIXEL_HSV_FLOAT, 12},  {PIXEL_RAW32, 4}};
    // Both rows have 12 bytes, which every pixel size below divides. The first holds bytes that
    // could upset a text parser: NUL, line ends, braces, quotes, a backslash and values above 127.
    const Rows rows = {"\0\xFF\x80\r\n{}\"\\ ()"s, "0123456789ab"};
    // Shared by all rounds, so each message also has to replace the type and layout left by the
    // one before.
    FlexImage received;
    for (const Form form : {Form::binary, Form::text}) {
        for (const auto& [code, pixelSize] : types) {
            for (const int quantum : {8, 5}) {
                FlexImage sent = imageOf(code, pixelSize, rows, quantum);
                const bool hasWord = code > 0;
                // The raw types have negative codes and no word to stand for them in text, so
                // reading that form must fail.
                if (form == Form::text && !hasWord) {
                    EXPECT_FALSE(readFrom(bytesOf(sent, form), received, form));
                    continue;
                }
                ASSERT_TRUE(readFrom(bytesOf(sent, form), received, form)) << bytesOf(sent, Form::text);
                EXPECT_EQ(received.getPixelCode(), code);
                EXPECT_EQ(received.getPixelSize(), pixelSize);
                // The receiver never set a quantum, so it keeps 8 even when the sender pads to 5
                // and its 12-byte rows arrive as 15.
                EXPECT_EQ(received.getQuantum(), 8);
                EXPECT_EQ(rowsOf(received), rows);
            }
        }
    }
}

TEST(ImageWire, AnEmptyUntypedImageEmptiesTheReceiver) {
    Image untyped;
    for (const Form form : {Form::binary, Form::text}) {
        FlexImage flexible = imageOf(PIXEL_RGB, 3, {"old"});
        ImageOf<PixelRgb> fixed;
        fixed = flexible;
        // Both receivers lose their pixels, but a flexible one also gives up its type, as the
        // checks after this loop show.
        for (Image* image : std::initializer_list<Image*>{&flexible, &fixed}) {
            EXPECT_TRUE(readFrom(bytesOf(untyped, form), *image, form));
            EXPECT_EQ(rowsOf(*image), Rows{});
        }
        EXPECT_EQ(flexible.getPixelCode(), PIXEL_INVALID);
        EXPECT_EQ(flexible.getPixelSize(), 0);
    }
}

TEST(ImageWire, RowsStayStraightWhateverTheTwoQuanta) {
    for (const Rows& rows : {Rows{"abcde", "fghij", "klmno"}, Rows{"abcdefgh", "ijklmnop"}}) {
        for (const int senderQuantum : {1, 3, 4, 8}) {
            for (const int receiverQuantum : {1, 4, 5, 8}) {
                FlexImage sent = imageOf(PIXEL_MONO, 1, rows, senderQuantum);
                FlexImage received =
                    imageOf(PIXEL_MONO, 1, Rows(rows.size(), std::string(rows[0].size(), '?')), receiverQuantum);
                ASSERT_TRUE(readFrom(bytesOf(sent), received));
                EXPECT_EQ(rowsOf(received), rows) << senderQuantum << " to " << receiverQuantum;
                EXPECT_EQ(received.getQuantum(), receiverQuantum);
            }
        }
    }
}

TEST(ImageWire, TakesQuantumZeroForEightAndThePixelSizeFromTheCode) {
    FlexImage image;
    image.setQuantum(1);
    // One 2-byte pixel padded to 8 gives 16 bytes for two rows, which agrees with the size only if
    // quantum 0 is read as 8. The pixel size of 0 is likewise made up for by the code.
    ASSERT_TRUE(readFrom(header(PIXEL_MONO16, 0, 16, 0, 1, 2) + "ab......cd......", image));
    EXPECT_EQ(rowsOf(image), (Rows{"ab", "cd"}));
}

TEST(ImageWire, AFixedTypeConvertsOnArrival) {
    FlexImage grey = imageOf(PIXEL_MONO, 1, {"ab", "cd"});
    ImageOf<PixelRgb> image;
    ASSERT_TRUE(readFrom(bytesOf(grey), image));
    EXPECT_EQ(bytesOf(image), header(PIXEL_RGB, 3, 16, 8, 2, 2) + "aaabbb\0\0cccddd\0\0"s);
}

TEST(ImageWire, BottomUpImagesTravelInMemoryOrder) {
    FlexImage sent = imageOf(PIXEL_MONO, 1, {"ab", "cd"}, 1, false);
    // The buffer is sent as it lies, last row first, and the header has no field for the row
    // order. The receiver must therefore be set to the same order beforehand.
    EXPECT_EQ(bytesOf(sent), header(PIXEL_MONO, 1, 4, 1, 2, 2) + "cdab");
    FlexImage received = imageOf(PIXEL_MONO, 1, {}, 1, false);
    for (int frame = 0; frame < 2; ++frame) {
        // The second frame meets a buffer of the right size. Clearing it keeps the first frame's
        // pixels from passing for the second's.
        received.zero();
        ASSERT_TRUE(readFrom(bytesOf(sent), received));
        EXPECT_EQ(rowsOf(received), rowsOf(sent));
    }
}

TEST(ImageWire, ABadHeaderFailsBeforeAnythingIsAllocated) {
    // Many sizes agree with what careless arithmetic would compute, so comparing sizes is not
    // enough. A height of -1 gives 8 * -1 = -8; two rows of INT_MAX bytes wrap to -2; 32768 *
    // 32768 is 2^30 and fits an int, but three times that, as RGB, does not.
    const std::pair<const char*, std::string> cases[] = {
        {"negative width", header(PIXEL_RGB, 3, 0, 8, -1, 0)},
        {"negative height", header(PIXEL_RGB, 3, -8, 8, 1, -1)},
        {"negative quantum", header(PIXEL_RGB, 3, 8, -8, 1, 1)},
        {"size that wraps to 0", header(PIXEL_MONO, 1, 0, 8, 65536, 65536)},
        {"row too long", header(PIXEL_RGB_INT, 12, 0, 8, INT_MAX, 0)},
        {"padding too long", header(PIXEL_MONO, 1, -2, INT_MAX, 1, 2)},
        {"too large once converted", header(PIXEL_MONO, 1, 1 << 30, 8, 32768, 32768)},
        {"no code", header(0, 1, 8, 8, 1, 1)},
        {"no code, but a width", header(0, 1, 0, 8, 1, 0)},
        {"unknown code", header(77, 1, 0, 8, 0, 0)},
        {"no conversion", header(PIXEL_HSV, 3, 8, 8, 1, 1)},
        {"raw values", header(PIXEL_RAW32, 4, 8, 8, 1, 1)},
    };
    ImageOf<PixelRgb> image;
    image = imageOf(PIXEL_RGB, 3, {"old"});
    for (const auto& [fault, bytes] : cases) {
        // The spare bytes rule out a failure for want of data in the cases with a small size. The
        // reader is made outside the measured action, so its own memory is not counted.
        os::impl::MemoryReader reader(bytes + std::string(64, 'x'));
        EXPECT_EQ(test::bytesAllocatedBy([&] { EXPECT_FALSE(image.read(reader)); }), 0U) << fault;
        EXPECT_EQ(rowsOf(image), Rows{"old"}) << fault;
    }
}

TEST(ImageWire, ReportsAndRefusesASizeThatDisagrees) {
    FlexImage image;
    // Four RGB pixels take 12 bytes, padded to 16, so two rows need 32 and not 40. All 40 bytes
    // are present, so the disagreement alone causes the refusal.
    const std::string message = header(PIXEL_RGB, 3, 40, 8, 4, 2) + std::string(40, 'x');
    EXPECT_EQ(test::stdoutOf([&] { EXPECT_FALSE(readFrom(message, image)); }),
              "There is a problem reading an image\n"
              "incoming: width 4, height 2, quantum 8, size 40\n"
              "my space: width 4, height 2, quantum 8, size 32\n");
    EXPECT_EQ(image.getPixelCode(), PIXEL_INVALID);
}

TEST(ImageWire, AMessageThatIsCutShortFails) {
    // One message has the receiver's own type and the other needs conversion, so both ways of
    // reading are cut at every possible length.
    for (FlexImage sent : {imageOf(PIXEL_RGB, 3, {"abc", "def"}), imageOf(PIXEL_MONO, 1, {"a", "b"})}) {
        const std::string message = bytesOf(sent);
        ImageOf<PixelRgb> image;
        image.resize(1, 2);
        for (std::size_t length = 0; length < message.size(); ++length) {
            EXPECT_FALSE(readFrom(message.substr(0, length), image)) << length;
        }
    }
}

TEST(ImageWire, AHeaderAloneCannotClaimMuchMemory) {
    FlexImage image;
    const auto readHeaders = [&] {
        // The header claims 2^30 bytes and none follow, so the buffer must not be allocated on the
        // header's word.
        EXPECT_FALSE(readFrom(header(PIXEL_MONO, 1, 1 << 30, 8, 32768, 32768), image));
        // A valid empty image, but work or memory in proportion to its height would be ruinous.
        EXPECT_TRUE(readFrom(header(PIXEL_MONO, 1, 0, 8, 0, INT_MAX), image));
    };
    EXPECT_LT(test::bytesAllocatedBy(readHeaders), 1'000'000U);
}

TEST(ImageWire, AStreamOfFramesIsNeitherCopiedNorAllocated) {
    for (const int code : {PIXEL_RGB, PIXEL_BGR}) {
        // A row of one repeated byte reads the same after BGR is turned into RGB, so one
        // comparison serves both codes.
        FlexImage sent = imageOf(code, 3, Rows(200, std::string(600, 'x')));
        os::impl::BufferedConnectionWriter writer;
        ASSERT_TRUE(sent.write(writer));
        // The writer's last block points into the image itself, so the image must stay alive and
        // unchanged until the message is out.
        EXPECT_EQ(static_cast<const void*>(writer.blocks().back().data()), sent.data());

        os::impl::MemoryReader reader(writer.toString() + writer.toString());
        ImageOf<PixelRgb> image;
        EXPECT_GT(test::bytesAllocatedBy([&] { EXPECT_TRUE(image.read(reader)); }), 0U);
        image.zero();
        // The first frame may allocate; the second must find all it needs in place, even when it
        // has to be converted.
        EXPECT_EQ(test::bytesAllocatedBy([&] { EXPECT_TRUE(image.read(reader)); }), 0U);
        EXPECT_EQ(rowsOf(image), rowsOf(sent));
    }
}

} // namespace
} // namespace vorn::sig
