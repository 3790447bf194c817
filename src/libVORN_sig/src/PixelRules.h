#pragma once

#include "PixelFormat.h"

#include <vorn/os/impl/Numbers.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

/// What becomes of one pixel. Everything here is decided at compile time from the two formats, so that a loop around
/// `convertPixel` holds nothing but the arithmetic of its own pair.
namespace vorn::sig::impl {

constexpr bool hasRule(const PixelFormat& from, const PixelFormat& to) {
    if (from.code == to.code) {
        return true;
    }
    return !from.isRaw() && !to.isRaw() && (from.isGrey() || (!from.isHsv() && !to.isHsv()));
}

template <IplDepth Depth>
constexpr auto zeroOfDepth() {
    if constexpr (Depth == IPL_DEPTH_8U) {
        return std::uint8_t{};
    } else if constexpr (Depth == IPL_DEPTH_8S) {
        return std::int8_t{};
    } else if constexpr (Depth == IPL_DEPTH_16U) {
        return std::uint16_t{};
    } else if constexpr (Depth == IPL_DEPTH_32S) {
        return std::int32_t{};
    } else {
        static_assert(Depth == IPL_DEPTH_32F);
        return float{};
    }
}

/// Integers keep their low bits. A float on its way into an integer is truncated to 32 bits first.
template <typename To, typename From>
To channelCast(From value) {
    if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
        return static_cast<To>(os::impl::saturate<std::int32_t>(value));
    } else {
        return static_cast<To>(value);
    }
}

/// The entry of `kPixelFormats` at that index, as a type. Pixels are reached through `memcpy`, because an odd quantum
/// leaves rows unaligned.
template <std::size_t Index>
struct PixelTraits {
    static constexpr PixelFormat kFormat = kPixelFormats[Index];
    static constexpr std::size_t kSize = kFormat.size();
    static constexpr std::size_t kRed = kFormat.indexOf('R');
    static constexpr std::size_t kGreen = kFormat.indexOf('G');
    static constexpr std::size_t kBlue = kFormat.indexOf('B');
    static constexpr std::size_t kAlpha = kFormat.indexOf('A');

    using Channel = decltype(zeroOfDepth<kFormat.depth>());

    static Channel get(const char* pixel, std::size_t channel = 0) {
        Channel value;
        std::memcpy(&value, pixel + channel * sizeof value, sizeof value);
        return value;
    }

    template <typename Value>
    static void set(char* pixel, std::size_t channel, Value value) {
        const auto converted = channelCast<Channel>(value);
        std::memcpy(pixel + channel * sizeof converted, &converted, sizeof converted);
    }
};

/// The mean of r, g and b: as a float when either side has floats, or else in whole numbers.
template <typename From, typename To>
auto meanOf(const char* pixel) {
    using Channel = typename From::Channel;
    const Channel r = From::get(pixel, From::kRed);
    const Channel g = From::get(pixel, From::kGreen);
    const Channel b = From::get(pixel, From::kBlue);
    if constexpr (std::is_floating_point_v<Channel> || std::is_floating_point_v<typename To::Channel>) {
        return static_cast<float>((static_cast<double>(r) + g + b) / 3.0);
    } else {
        // Sums wrap at 32 bits. Those of bytes need only 16, of which a vector register holds twice as many.
        using NarrowSum = std::conditional_t<std::is_signed_v<Channel>, std::int16_t, std::uint16_t>;
        using Sum = std::conditional_t<sizeof(Channel) == 1, NarrowSum, std::int32_t>;
        return static_cast<Sum>(static_cast<Sum>(std::int64_t{r} + g + b) / 3);
    }
}

/// The value that goes into a grey pixel.
template <typename From, typename To>
auto greyOf(const char* pixel) {
    constexpr PixelFormat kFrom = From::kFormat;
    constexpr PixelFormat kTo = To::kFormat;
    if constexpr (!kFrom.isGrey()) {
        return meanOf<From, To>(pixel);
    } else if constexpr (kTo.code == PIXEL_MONO_SIGNED && kFrom.depth != IPL_DEPTH_32F) {
        return From::get(pixel) >> 1;
    } else if constexpr (kFrom.code == PIXEL_MONO_SIGNED && kTo.code == PIXEL_MONO) {
        return From::get(pixel) + 128;
    } else {
        return From::get(pixel);
    }
}

/// For two different formats that have a rule.
template <typename From, typename To>
void convertPixel(const char* in, char* out) {
    if constexpr (To::kFormat.code == PIXEL_INT && sizeof(typename From::Channel) == 4) {
        To::set(out, 0, channelCast<std::uint8_t>(greyOf<From, To>(in)));
    } else if constexpr (To::kFormat.isGrey()) {
        To::set(out, 0, greyOf<From, To>(in));
    } else if constexpr (To::kFormat.isHsv()) {
        To::set(out, 0, 0);
        To::set(out, 1, 0);
        To::set(out, 2, From::get(in));
    } else {
        constexpr bool kGrey = From::kFormat.isGrey();
        To::set(out, To::kRed, From::get(in, kGrey ? 0 : From::kRed));
        To::set(out, To::kGreen, From::get(in, kGrey ? 0 : From::kGreen));
        To::set(out, To::kBlue, From::get(in, kGrey ? 0 : From::kBlue));
        if constexpr (To::kFormat.hasAlpha() && From::kFormat.hasAlpha()) {
            To::set(out, To::kAlpha, From::get(in, From::kAlpha));
        } else if constexpr (To::kFormat.hasAlpha()) {
            To::set(out, To::kAlpha, 255);
        }
    }
}

} // namespace vorn::sig::impl
