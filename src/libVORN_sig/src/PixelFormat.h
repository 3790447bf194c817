#pragma once

#include <vorn/sig/IplImage.h>
#include <vorn/sig/Pixel.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vorn::sig::impl {

constexpr int bytesOfDepth(std::uint32_t depth) { return static_cast<int>((depth & ~IPL_DEPTH_SIGN) / 8); }

/// How the pixels of one code lie in memory. Both the storage and the conversions are derived from this.
struct PixelFormat {
    int code;
    int channels;
    IplDepth depth;
    std::string_view colourModel;
    std::string_view channelSequence;

    constexpr int size() const { return channels * bytesOfDepth(depth); }
    constexpr bool isRaw() const { return code < 0; }
    constexpr bool isGrey() const { return channels == 1; }
    constexpr bool isHsv() const { return colourModel == "HSV"; }
    constexpr bool hasAlpha() const { return channels == 4; }
    /// Where the channel with that letter lies in a colour pixel.
    constexpr std::size_t indexOf(char channel) const { return channelSequence.find(channel); }
};

inline constexpr auto kPixelFormats = std::to_array<PixelFormat>({
    {PIXEL_MONO, 1, IPL_DEPTH_8U, "GRAY", "GRAY"},
    {PIXEL_MONO16, 1, IPL_DEPTH_16U, "GRAY", "GRAY"},
    {PIXEL_MONO_SIGNED, 1, IPL_DEPTH_8S, "GRAY", "GRAY"},
    {PIXEL_INT, 1, IPL_DEPTH_32S, "GRAY", "GRAY"},
    {PIXEL_MONO_FLOAT, 1, IPL_DEPTH_32F, "GRAY", "GRAY"},
    {PIXEL_RGB, 3, IPL_DEPTH_8U, "RGB", "RGB"},
    {PIXEL_BGR, 3, IPL_DEPTH_8U, "RGB", "BGR"},
    {PIXEL_RGBA, 4, IPL_DEPTH_8U, "RGBA", "RGBA"},
    {PIXEL_BGRA, 4, IPL_DEPTH_8U, "BGRA", "BGRA"},
    {PIXEL_RGB_INT, 3, IPL_DEPTH_32S, "RGB", "RGB"},
    {PIXEL_RGB_SIGNED, 3, IPL_DEPTH_8S, "RGB", "RGB"},
    {PIXEL_RGB_FLOAT, 3, IPL_DEPTH_32F, "RGB", "RGB"},
    {PIXEL_HSV, 3, IPL_DEPTH_8U, "HSV", "HSV"},
    {PIXEL_HSV_FLOAT, 3, IPL_DEPTH_32F, "HSV", "HSV"},
    {PIXEL_RAW16, 1, IPL_DEPTH_16U, "GRAY", "GRAY"},
    {PIXEL_RAW32, 1, IPL_DEPTH_32S, "GRAY", "GRAY"},
});

/// The entry of `kPixelFormats` for a code; null when it has none.
inline const PixelFormat* findFormat(int code) {
    const auto found = std::ranges::find(kPixelFormats, code, &PixelFormat::code);
    return found == kPixelFormats.end() ? nullptr : &*found;
}

/// The bytes of a row that is padded to a multiple of the quantum.
constexpr std::int64_t rowStep(int width, int pixelSize, int quantum) {
    return (std::int64_t{width} * pixelSize + quantum - 1) / quantum * quantum;
}

/// The bytes of a buffer of padded rows. None for a negative size or a quantum below 1, and when a row or the whole
/// buffer is too long for the 32 bits that headers have for it.
constexpr std::optional<int> bufferSize(int width, int height, int pixelSize, int quantum) {
    constexpr std::int64_t kLimit = std::numeric_limits<int>::max();
    if (width < 0 || height < 0 || quantum < 1) {
        return std::nullopt;
    }
    const std::int64_t step = rowStep(width, pixelSize, quantum);
    if (step > kLimit || step * height > kLimit) {
        return std::nullopt;
    }
    return static_cast<int>(step * height);
}

} // namespace vorn::sig::impl
