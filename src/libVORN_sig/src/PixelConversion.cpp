#include <vorn/sig/PixelConversion.h>

#include "PixelRules.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <utility>

namespace vorn::sig {
namespace {

using impl::kPixelFormats;
using impl::PixelFormat;

using RowConverter = void (*)(const char* in, char* out, std::size_t width);

template <typename From, typename To>
[[gnu::always_inline]] inline void convertRow(const char* __restrict in, char* __restrict out, std::size_t width) {
    if constexpr (From::kFormat.code == To::kFormat.code) {
        std::memcpy(out, in, width * From::kSize);
    } else {
        for (std::size_t x = 0; x < width; ++x) {
            impl::convertPixel<From, To>(in + x * From::kSize, out + x * To::kSize);
        }
    }
}

#ifdef __x86_64__
/// A rule that only moves bytes about and fills in constants, spread over as many pixels as fit a vector register.
template <typename From, typename To>
struct ByteShuffle {
    static constexpr std::size_t kLength = sizeof(__m128i);
    static constexpr std::size_t kPixels = kLength / std::max(From::kSize, To::kSize);
    /// A step loads and stores whole registers, which reach over this many pixels.
    static constexpr std::size_t kReach = kLength / std::min(From::kSize, To::kSize) + 1;

    /// For each byte of the result, where it comes from; -1 for a constant.
    std::array<char, kLength> places{};
    std::array<char, kLength> constants{};

    /// Learns the rule by watching where it puts numbered bytes.
    ByteShuffle() {
        std::array<char, kLength> numbered{};
        std::iota(numbered.begin(), numbered.end(), 1);
        convertRow<From, To>(numbered.data(), places.data(), kPixels);
        for (std::size_t i = 0; i < kLength; ++i) {
            const bool moved = places[i] > 0;
            constants[i] = moved ? 0 : places[i];
            places[i] = moved ? places[i] - 1 : -1;
        }
    }
};

/// For pixels made of bytes, which plain x86-64 has no instruction to shuffle. The compiler vectorises the rules for
/// grey well enough, but takes colours apart only to put them together again, so those are shuffled by hand.
template <typename From, typename To>
[[gnu::target("avx2")]] void convertRowWithAvx2(const char* __restrict in, char* __restrict out, std::size_t width) {
    std::size_t x = 0;
    if constexpr (!To::kFormat.isGrey() && From::kFormat.code != To::kFormat.code) {
        static const ByteShuffle<From, To> shuffle;
        const auto places = std::bit_cast<__m128i>(shuffle.places);
        const auto constants = std::bit_cast<__m128i>(shuffle.constants);
        for (; x + shuffle.kReach <= width; x += shuffle.kPixels) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * From::kSize));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * To::kSize),
                             _mm_or_si128(_mm_shuffle_epi8(pixels, places), constants));
        }
    }
    convertRow<From, To>(in + x * From::kSize, out + x * To::kSize, width - x);
}
#endif

/// The quickest loop that this processor can run; null for a pair that has no rule. The choice is not left to the
/// dynamic loader (`target_clones`), which would make it before the sanitizers have started.
template <typename From, typename To>
RowConverter chooseConverter() {
    if constexpr (impl::hasRule(From::kFormat, To::kFormat)) {
#ifdef __x86_64__
        if constexpr (sizeof(typename From::Channel) == 1 && sizeof(typename To::Channel) == 1) {
            __builtin_cpu_init();
            if (__builtin_cpu_supports("avx2")) {
                return convertRowWithAvx2<From, To>;
            }
        }
#endif
        return convertRow<From, To>;
    }
    return nullptr;
}

constexpr std::size_t kFormatCount = kPixelFormats.size();

template <std::size_t... Pair>
std::array<RowConverter, sizeof...(Pair)> chooseConverters(std::index_sequence<Pair...> /*pairs*/) {
    return {chooseConverter<impl::PixelTraits<Pair / kFormatCount>, impl::PixelTraits<Pair % kFormatCount>>()...};
}

RowConverter findConverter(const PixelFormat* from, const PixelFormat* to) {
    static const auto converters = chooseConverters(std::make_index_sequence<kFormatCount * kFormatCount>());
    if (from == nullptr || to == nullptr) {
        return nullptr;
    }
    return converters[(from - kPixelFormats.data()) * kFormatCount + (to - kPixelFormats.data())];
}

bool isNamed(const PixelFormat* format) { return format != nullptr && !format->isRaw(); }

} // namespace

bool canConvertPixels(int sourceCode, int destinationCode) {
    return findConverter(impl::findFormat(sourceCode), impl::findFormat(destinationCode)) != nullptr;
}

void convertPixels(const void* source, int sourceCode, void* destination, int destinationCode, int width, int height,
                   std::size_t destinationSize, int sourceQuantum, int destinationQuantum, bool sourceTopIsLow,
                   bool destinationTopIsLow) {
    const bool flip = sourceTopIsLow != destinationTopIsLow;
    if (sourceCode == destinationCode && sourceQuantum == destinationQuantum && !flip) {
        std::copy_n(static_cast<const char*>(source), destinationSize, static_cast<char*>(destination));
        return;
    }

    const PixelFormat* from = impl::findFormat(sourceCode);
    const PixelFormat* to = impl::findFormat(destinationCode);
    const RowConverter convert = findConverter(from, to);
    if (convert == nullptr && !(isNamed(from) && isNamed(to))) {
        std::printf("*** Tried to copy type %d to %d\n", sourceCode, destinationCode);
        std::exit(1);
    }
    if (convert == nullptr || width == 0) {
        return;
    }

    const std::int64_t sourceStep = impl::rowStep(width, from->size(), sourceQuantum);
    const std::int64_t destinationStep = impl::rowStep(width, to->size(), destinationQuantum);
    for (int row = 0; row < height; ++row) {
        convert(static_cast<const char*>(source) + row * sourceStep,
                static_cast<char*>(destination) + (flip ? height - 1 - row : row) * destinationStep, width);
    }
}

} // namespace vorn::sig
