#pragma once

#include <vorn/os/Vocab.h>

#include <cstdint>

namespace vorn::sig {

/// The types of pixel. Channels lie in memory in the order that the name spells, and are unsigned bytes unless the
/// name says otherwise. Integers and floats have 32 bits.
enum PixelCode : int {
    PIXEL_INVALID = 0,
    PIXEL_MONO = os::Vocab::encode("mono"),
    PIXEL_MONO16 = os::Vocab::encode("mo16"),
    PIXEL_MONO_SIGNED = os::Vocab::encode("sign"),
    PIXEL_INT = os::Vocab::encode("int"),
    PIXEL_MONO_FLOAT = os::Vocab::encode("dec"),
    PIXEL_RGB = os::Vocab::encode("rgb"),
    PIXEL_BGR = os::Vocab::encode("bgr"),
    PIXEL_RGBA = os::Vocab::encode("rgba"),
    PIXEL_BGRA = os::Vocab::encode("bgra"),
    PIXEL_RGB_INT = os::Vocab::encode("rgbi"),
    PIXEL_RGB_SIGNED = os::Vocab::encode("rgb-"),
    PIXEL_RGB_FLOAT = os::Vocab::encode("rgb."),
    PIXEL_HSV = os::Vocab::encode("hsv"),
    PIXEL_HSV_FLOAT = os::Vocab::encode("hsv."),
    /// Values that are stored like `PIXEL_MONO16` and `PIXEL_INT`, but mean no brightness and are never converted.
    /// Their codes spell no word, so they cannot cross a text connection.
    PIXEL_RAW16 = -2,
    PIXEL_RAW32 = -4,
};

struct PixelRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const PixelRgb& other) const = default;
};

/// The code of the pixels that a C++ type stands for.
template <typename Pixel>
inline constexpr PixelCode kPixelCodeOf = PIXEL_INVALID;
template <>
inline constexpr PixelCode kPixelCodeOf<PixelRgb> = PIXEL_RGB;
template <>
inline constexpr PixelCode kPixelCodeOf<std::int32_t> = PIXEL_INT;

} // namespace vorn::sig
