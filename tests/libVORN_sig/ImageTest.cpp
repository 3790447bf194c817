/*
 * Checks how an image lays out its buffer, what survives a resize, a copy or a failed allocation,
 * and how evenly random integers fall. Pictures are built with imageOf and read back in two ways:
 * bufferOf gives the raw memory, padding included, while rowsOf gives the pixels alone, row 0
 * first. Comparing buffers therefore also pins down quantum and row order, which comparing rows
 * leaves open.
 */
#include <vorn/sig/Image.h>

#include "Pictures.h"

#include <vorn/os/impl/Text.h>
#include <vorn/sig/Random.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <map>

namespace vorn::sig {
namespace {

using namespace std::string_literals;
using test::bufferOf;
using test::imageOf;
using test::Rows;
using test::rowsOf;

TEST(Image, DescribesEveryTypeInItsHeader) {
    const struct {
        int code;
        int value;
        int channels;
        std::uint32_t depth;
        std::string model, sequence;
        // Five pixels rounded up to a multiple of 8 bytes, as no quantum is set: RGB needs 15 and
        // gets 16, three 32-bit channels need 60 and get 64.
        int rowSize;
    } cases[] = {
        {PIXEL_MONO, 1869508461, 1, 8, "GRAY", "GRAY", 8},
        {PIXEL_MONO16, 909209453, 1, 16, "GRAY", "GRAY", 16},
        {PIXEL_MONO_SIGNED, 1852270963, 1, 0x80000008, "GRAY", "GRAY", 8},
        {PIXEL_INT, 7630441, 1, 0x80000020, "GRAY", "GRAY", 24},
        {PIXEL_MONO_FLOAT, 6514020, 1, 32, "GRAY", "GRAY", 24},
        {PIXEL_RGB, 6449010, 3, 8, "RGB", "RGB", 16},
        {PIXEL_BGR, 7497570, 3, 8, "RGB", "BGR", 16},
        {PIXEL_RGBA, 1633838962, 4, 8, "RGBA", "RGBA", 24},
        {PIXEL_BGRA, 1634887522, 4, 8, "BGRA", "BGRA", 24},
        {PIXEL_RGB_INT, 1768056690, 3, 0x80000020, "RGB", "RGB", 64},
        {PIXEL_RGB_SIGNED, 761423730, 3, 0x80000008, "RGB", "RGB", 16},
        {PIXEL_RGB_FLOAT, 778200946, 3, 32, "RGB", "RGB", 64},
        {PIXEL_HSV, 7762792, 3, 8, "HSV", "HSV", 16},
        {PIXEL_HSV_FLOAT, 779514728, 3, 32, "HSV", "HSV", 64},
        {PIXEL_RAW16, -2, 1, 16, "GRAY", "GRAY", 16},
        {PIXEL_RAW32, -4, 1, 0x80000020, "GRAY", "GRAY", 24},
    };
    FlexImage image;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(test.code, test.value);
        image.setPixelCode(test.code);
        image.resize(5, 2);
        const IplImage& header = *image.getIplHeader();
        EXPECT_EQ(header.nChannels, test.channels);
        EXPECT_EQ(header.depth, test.depth);
        // The field has four bytes and "RGBA" fills them all, leaving no terminator, so the view
        // is bounded first and then cut at a NUL if there is one.
        EXPECT_EQ(os::impl::beforeNul({header.colorModel, 4}), test.model);
        EXPECT_EQ(os::impl::beforeNul({header.channelSeq, 4}), test.sequence);
        EXPECT_EQ(image.getRowSize(), test.rowSize);
        // The buffer before this one is likely to be handed out again.
        EXPECT_EQ(bufferOf(image), std::string(2 * test.rowSize, '\0'));
        // Dirties the buffer, padding included, so that the next type's check for zeros fails if
        // resize leaves old bytes behind.
        std::fill_n(image.data(), image.getRawImageSize(), 'x');
    }
}

TEST(Image, KeepsItsPixelsUntilTheLayoutChanges) {
    FlexImage image = imageOf(PIXEL_MONO, 1, {"abc", "def"}, 4);
    // The size and layout are unchanged, so this resize must not clear anything.
    image.resize(3, 2);
    EXPECT_EQ(bufferOf(image), "abc\0def\0"s);

    // Byte 3 is the padding of row 0, as three pixels are padded to four bytes; zero() has to
    // clear it too.
    image.data()[3] = 'x';
    image.zero();
    EXPECT_EQ(bufferOf(image), std::string(8, '\0'));

    // The new quantum takes effect at the resize, which shrinks the buffer from 2 * 4 to 2 * 3
    // bytes.
    image.setQuantum(1);
    image.resize(3, 2);
    EXPECT_EQ(image.getRawImageSize(), 6);
    image.resize(0, 0);
    EXPECT_EQ(image.getRawImageSize(), 0);
}

TEST(Image, StoresRowZeroLastWhenTheTopIsNotLow) {
    const FlexImage image = imageOf(PIXEL_MONO, 1, {"ab", "cd", "ef"}, 1, false);
    EXPECT_EQ(bufferOf(image), "efcdab");
    EXPECT_EQ(image.getIplHeader()->origin, 1);
}

TEST(Image, IsEmptyWhenNoBufferCanBeMade) {
    FlexImage unknown = imageOf(PIXEL_MONO, 1, {"a"});
    unknown.setPixelCode(77);
    unknown.resize(4, 4);
    FlexImage huge = imageOf(PIXEL_MONO, 1, {"a"});
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so an unchecked product would look like
    // a small image. Both images start with a pixel, which shows that the old buffer is given up
    // as well.
    huge.resize(65536, 65536);
    for (FlexImage* image : {&unknown, &huge}) {
        image->zero();
        EXPECT_EQ(image->width(), 0);
        EXPECT_EQ(image->height(), 0);
        EXPECT_EQ(image->getRawImageSize(), 0);
    }
    EXPECT_FALSE(unknown.copy(imageOf(PIXEL_MONO, 1, {"a"})));
}

TEST(ImageDeathTest, CannotBeSizedWithoutAType) {
    const auto resize = [] {
        // EXPECT_EXIT matches what the child process writes to stderr, so stdout, where the
        // message goes, is pointed there. This happens in the child and leaves the parent's output
        // alone.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Image().resize(2, 2);
    };
    EXPECT_EXIT(resize(), testing::ExitedWithCode(1), "\\* Trying to allocate an invalid pixel type image\n");
}

TEST(Image, WithoutATypeBecomesAnExactCopy) {
    FlexImage source = imageOf(PIXEL_MONO16, 2, {"ab", "cd"}, 3);
    Image assigned;
    assigned = source;
    Image constructed(source);
    // Clearing the source after both copies shows that neither shares its buffer.
    source.zero();
    for (const Image* image : {&assigned, &constructed}) {
        EXPECT_EQ(image->getPixelCode(), PIXEL_MONO16);
        EXPECT_EQ(image->getPixelSize(), 2);
        EXPECT_EQ(image->getQuantum(), 3);
        EXPECT_EQ(bufferOf(*image), "ab\0cd\0"s);
    }
}

TEST(Image, WithATypeConvertsWhatIsCopiedIntoIt) {
    FlexImage source = imageOf(PIXEL_BGR, 3, {"abcdef", "ghijkl"}, 8, false);
    source.setPixelCode(PIXEL_RGB_FLOAT); // Without a resize, the pixels are still what they were.
    ImageOf<PixelRgb> image;
    image.setQuantum(1);
    ASSERT_TRUE(image.copy(source));
    // Each BGR triple is reversed, the 8-byte rows close up to 6 bytes, and row 0 moves from the
    // end of the buffer to its start.
    EXPECT_EQ(bufferOf(image), "cbafedihglkj");
    EXPECT_EQ(image.pixel(1, 1), (PixelRgb{'l', 'k', 'j'}));
}

TEST(Image, RefusesToCopyWhatItCannotConvert) {
    for (const FlexImage& source : {imageOf(PIXEL_HSV, 3, {"hsv"}), imageOf(PIXEL_RAW16, 2, {"xy"})}) {
        FlexImage image = imageOf(PIXEL_RGB, 3, {"old"});
        EXPECT_FALSE(image.copy(source));
        EXPECT_EQ(rowsOf(image), Rows{"old"});
        // A refused copy() keeps the old picture, but a refused assignment leaves the image empty.
        image = source;
        EXPECT_EQ(rowsOf(image), Rows{});
    }
}

TEST(Image, CanBeCopiedOntoItselfAndFromAnEmptyOne) {
    FlexImage image = imageOf(PIXEL_RGB, 3, {"abc"});
    EXPECT_TRUE(image.copy(image));
    EXPECT_EQ(rowsOf(image), Rows{"abc"});

    EXPECT_TRUE(image.copy(Image()));
    EXPECT_EQ(rowsOf(image), Rows{});
    EXPECT_EQ(image.getPixelCode(), PIXEL_RGB);
    EXPECT_TRUE(Image().copy(Image()));
}

TEST(ImageOf, SendsStrayDrawingToASparePixelThatIsCopiedAlong) {
    ImageOf<PixelRgb> image;
    image.resize(2, 1);
    EXPECT_EQ(image.pixelOrSpare(9, 9), PixelRgb{});
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 2; ++x) {
            // Ten of these twelve positions lie outside the 2 by 1 image and share one spare
            // pixel. None may touch the buffer, and the last write, at (2, 1), decides what the
            // spare holds.
            image.pixelOrSpare(x, y) = y == 0 && x == 1 ? PixelRgb{'r', 'g', 'b'} : PixelRgb{'.', '.', '.'};
        }
    }
    ImageOf<PixelRgb> assigned;
    assigned = image;
    EXPECT_EQ(bufferOf(assigned), "...rgb\0\0"s);
    EXPECT_EQ(assigned.pixelOrSpare(9, 9), (PixelRgb{'.', '.', '.'}));
}

TEST(RandomInt, SpreadsOverItsRange) {
    std::map<int, int> counts;
    for (int i = 0; i < 4000; ++i) {
        ++counts[randomInt(2, 5)];
    }
    // Four keys mean that nothing outside 2 to 5 was drawn. This must come before the loop below,
    // whose counts[value] would insert a missing key.
    ASSERT_EQ(counts.size(), 4U);
    for (int value = 2; value <= 5; ++value) {
        EXPECT_NEAR(counts[value], 1000, 200);
    }
    // The whole int range has 2^32 values, a span that int itself cannot hold. Two equal draws
    // would be a one in 2^32 chance if the values are uniform.
    EXPECT_NE(randomInt(INT_MIN, INT_MAX), randomInt(INT_MIN, INT_MAX));
}

} // namespace
} // namespace vorn::sig
