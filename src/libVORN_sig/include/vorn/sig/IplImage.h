#pragma once

#include <cstdint>
#include <string_view>

namespace vorn::sig {

/// The type of a channel: its number of bits, with the top bit set for signed integers.
enum IplDepth : std::uint32_t {
    IPL_DEPTH_SIGN = 0x80000000,
    IPL_DEPTH_8U = 8,
    IPL_DEPTH_8S = IPL_DEPTH_SIGN | 8,
    IPL_DEPTH_16U = 16,
    IPL_DEPTH_16S = IPL_DEPTH_SIGN | 16,
    IPL_DEPTH_32S = IPL_DEPTH_SIGN | 32,
    IPL_DEPTH_32F = 32,
};

/// The channels of a pixel lie side by side. No other order is supported.
constexpr int IPL_DATA_ORDER_PIXEL = 0;

constexpr int kIplOriginTopLeft = 0;
constexpr int kIplOriginBottomLeft = 1;

/// The `sides` of `setIplBorderMode` that name the whole border.
constexpr int kIplAllSides = 0xF;

/// The conventional header that describes a pixel buffer to image code. For one thread at a time.
struct IplImage {
    int nSize = sizeof(IplImage);
    std::uint32_t ID = 0xF0F0F0F0;
    int nChannels = 0;
    int alphaChannel = 0;
    std::uint32_t depth = 0;
    /// These two lack a terminating NUL when they have four letters.
    char colorModel[4] = {};
    char channelSeq[4] = {};
    int dataOrder = IPL_DATA_ORDER_PIXEL;
    int origin = kIplOriginTopLeft;
    /// The length of a row is a multiple of this many bytes.
    int align = 0;
    int width = 0;
    int height = 0;
    void* roi = nullptr;
    void* maskROI = nullptr;
    void* imageId = nullptr;
    void* tileInfo = nullptr;
    /// The bytes of the buffer.
    int imageSize = 0;
    char* imageData = nullptr;
    /// The bytes of a row, padding included.
    int widthStep = 0;
    int BorderMode[4] = {};
    int BorderConst[4] = {};
    char* imageDataOrigin = nullptr;
};

/// A header without a buffer, to be freed by `releaseIplImage`. Null for a depth that is none of the six, and for
/// sizes that no buffer can have.
IplImage* createIplHeader(int nChannels, int alphaChannel, std::uint32_t depth, std::string_view colorModel,
                          std::string_view channelSeq, int dataOrder, int origin, int align, int width, int height);

/// Gives the header a buffer of zeros, whose address is a multiple of 8.
void allocateIplData(IplImage* image);
/// The same, for a header whose depth is `IPL_DEPTH_32F`.
void allocateIplDataFloat(IplImage* image);

/// Bits 0 to 3 of `sides` choose the entries of `BorderMode` and `BorderConst` that are set.
void setIplBorderMode(IplImage* image, int mode, int sides, int value);

/// Frees the buffer, if there is one.
void releaseIplData(IplImage* image);
/// Frees the buffer and the header. Null is ignored.
void releaseIplImage(IplImage* image);

} // namespace vorn::sig
