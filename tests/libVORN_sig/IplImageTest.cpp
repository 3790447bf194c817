/*
 * Checks the C-style image header: how it derives row and buffer sizes, when it refuses, and how
 * its buffer and border fields are set. The header is made first without pixels, which are then
 * allocated and released separately.
 */
#include <vorn/sig/IplImage.h>

#include <gmock/gmock.h>

#include <memory>

namespace vorn::sig {
namespace {

using Header = std::unique_ptr<IplImage, decltype(&releaseIplImage)>;

// A refused header gives a null Header, for which unique_ptr never calls the deleter.
Header create(int channels, std::uint32_t depth, int align, int width, int height) {
    return {createIplHeader(channels, 0, depth, "RGB", "BGRA", IPL_DATA_ORDER_PIXEL, 0, align, width, height),
            releaseIplImage};
}

TEST(IplImage, PadsRowsAndAlignsTheBuffer) {
    const struct {
        int channels;
        std::uint32_t depth;
        // The step is the row's bytes rounded up to align: three 16-bit pixels take 6, which gives
        // 8 for align 4 and 10 for align 5.
        int align, width, step;
    } cases[] = {{3, IPL_DEPTH_8U, 8, 5, 16},  {3, IPL_DEPTH_8S, 1, 5, 15},  {1, IPL_DEPTH_16U, 4, 3, 8},
                 {1, IPL_DEPTH_16S, 5, 3, 10}, {3, IPL_DEPTH_32S, 8, 1, 16}, {1, IPL_DEPTH_32F, 8, 0, 0}};
    for (const auto& test : cases) {
        const Header header = create(test.channels, test.depth, test.align, test.width, 3);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->widthStep, test.step);
        EXPECT_EQ(header->imageSize, 3 * test.step);
        EXPECT_EQ(header->imageData, nullptr);

        allocateIplData(header.get());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(header->imageData) % 8, 0U);
        // The byte just before the pixels belongs to the allocation too, even when the image is
        // empty.
        EXPECT_THAT(header->imageData[-1], testing::AllOf(testing::Ge(1), testing::Le(8)));
        releaseIplData(header.get());
        EXPECT_EQ(header->imageData, nullptr);
    }
}

TEST(IplImage, RefusesWhatItCannotDescribe) {
    EXPECT_EQ(create(1, 12, 8, 4, 4), nullptr);
    EXPECT_EQ(create(1, IPL_DEPTH_8U, 0, 4, 4), nullptr);
    EXPECT_EQ(create(1, IPL_DEPTH_8U, 8, -4, 4), nullptr);
    // 4 * 32768 * 16384 is 2^31, one more than an int can hold.
    EXPECT_EQ(create(4, IPL_DEPTH_8U, 8, 32768, 16384), nullptr);
}

TEST(IplImage, SetsOnlyTheChosenSidesOfTheBorder) {
    const Header header = create(1, IPL_DEPTH_8U, 8, 1, 1);
    // Bits 1 and 3 of the mask select entries 1 and 3.
    setIplBorderMode(header.get(), 3, 2 | 8, 7);
    EXPECT_THAT(header->BorderMode, testing::ElementsAre(0, 3, 0, 3));
    EXPECT_THAT(header->BorderConst, testing::ElementsAre(0, 7, 0, 7));
}

} // namespace
} // namespace vorn::sig
