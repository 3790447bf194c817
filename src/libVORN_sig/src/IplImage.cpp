/*
 * Makes, fills and frees image headers. Creation settles the row step and buffer size but
 * allocates no pixels. Allocation relies on those sizes and stores the distance to the start of
 * its block in the byte before the pixels. Release reads that byte back, so it can free only
 * buffers that were allocated here.
 */
#include <vorn/sig/IplImage.h>

#include "PixelFormat.h"

#include <vorn/os/impl/Assertion.h>

#include <iterator>

namespace vorn::sig {
namespace {

constexpr std::size_t kBufferAlignment = 8;

bool isKnownDepth(std::uint32_t depth) {
    constexpr IplDepth kDepths[] = {IPL_DEPTH_8U,  IPL_DEPTH_8S,  IPL_DEPTH_16U,
                                    IPL_DEPTH_16S, IPL_DEPTH_32S, IPL_DEPTH_32F};
    return std::find(std::begin(kDepths), std::end(kDepths), depth) != std::end(kDepths);
}

} // namespace

IplImage* createIplHeader(int nChannels, int alphaChannel, std::uint32_t depth, std::string_view colorModel,
                          std::string_view channelSeq, int dataOrder, int origin, int align, int width, int height) {
    if (!isKnownDepth(depth)) {
        return nullptr;
    }
    VORN_ASSERT(dataOrder == IPL_DATA_ORDER_PIXEL);
    const int pixelSize = nChannels * impl::bytesOfDepth(depth);
    // With 3 one-byte channels, width 5 and align 8, a row of 15 bytes is padded to 16, so height
    // 2 gives 32. An align below 1 gives no size and hence no header.
    const std::optional<int> size = impl::bufferSize(width, height, pixelSize, align);
    if (!size) {
        return nullptr;
    }

    auto* image = new IplImage;
    image->nChannels = nChannels;
    image->alphaChannel = alphaChannel;
    image->depth = depth;
    // At most four letters are copied; a shorter name such as RGB keeps the zero that the header
    // starts with.
    colorModel.copy(image->colorModel, sizeof image->colorModel);
    channelSeq.copy(image->channelSeq, sizeof image->channelSeq);
    image->origin = origin;
    image->align = align;
    image->width = width;
    image->height = height;
    image->imageSize = *size;
    image->widthStep = static_cast<int>(impl::rowStep(width, pixelSize, align));
    return image;
}

void allocateIplData(IplImage* image) {
    VORN_ASSERT(image->dataOrder == IPL_DATA_ORDER_PIXEL);
    VORN_ASSERT(image->imageSize == image->widthStep * image->height);
    // Cleared, because the whole buffer is sent to peers, padding and unwritten pixels included.
    char* block = new char[image->imageSize + kBufferAlignment]();
    // From 1 to 8 and never 0, which leaves room for the byte below: an address with remainder 0
    // moves on by 8, one with remainder 3 by 5.
    const std::size_t distance = kBufferAlignment - reinterpret_cast<std::uintptr_t>(block) % kBufferAlignment;
    // The byte before the buffer leads back to the start of the block.
    block[distance - 1] = static_cast<char>(distance);
    image->imageData = block + distance;
}

void allocateIplDataFloat(IplImage* image) {
    VORN_ASSERT(image->depth == IPL_DEPTH_32F);
    allocateIplData(image);
}

void setIplBorderMode(IplImage* image, int mode, int sides, int value) {
    for (std::size_t side = 0; side < std::size(image->BorderMode); ++side) {
        if ((sides & (1 << side)) != 0) {
            image->BorderMode[side] = mode;
            image->BorderConst[side] = value;
        }
    }
}

void releaseIplData(IplImage* image) {
    if (image->imageData != nullptr) {
        delete[](image->imageData - image->imageData[-1]);
    }
    // Nulled so that a second release finds nothing to free.
    image->imageData = nullptr;
    image->roi = nullptr;
}

void releaseIplImage(IplImage* image) {
    if (image == nullptr) {
        return;
    }
    VORN_ASSERT(image->nSize == sizeof(IplImage));
    releaseIplData(image);
    delete image;
}

} // namespace vorn::sig
