/*
 * Checks the pixel converter against a second, slow statement of its rules. Type describes a pixel
 * format, expectedPixel works out one converted pixel from doubles, and checkPair fills a random
 * picture, converts it and compares the whole destination, padding included. The main test runs
 * this for every pair of types over many shapes. A table of results worked out by hand then guards
 * against the converter and the slow rules sharing a mistake.
 */
#include <vorn/sig/PixelConversion.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vorn::sig {
namespace {

// The rules, stated plainly and apart from the library: one pixel at a time, with every value held in a double.

enum class Element { u8, s8, u16, s32, f32 };
using enum Element;

struct Type {
    std::string name;
    Element element;
    /// A letter for each channel, in memory order; "y" is grey.
    std::string channels;

    // The name is the key to everything: the code is encoded from it, and the rules below pick
    // their special cases by it.
    int code() const { return os::Vocab::encode(name); }
    int elementSize() const { return element == u8 || element == s8 ? 1 : element == u16 ? 2 : 4; }
    int size() const { return elementSize() * static_cast<int>(channels.size()); }
    bool isGrey() const { return channels == "y"; }
    bool isHsv() const { return channels == "hsv"; }
};

const std::vector<Type> kTypes = {
    {"mono", u8, "y"},   {"mo16", u16, "y"},   {"sign", s8, "y"},    {"int", s32, "y"},    {"dec", f32, "y"},
    {"rgb", u8, "rgb"},  {"bgr", u8, "bgr"},   {"rgba", u8, "rgba"}, {"bgra", u8, "bgra"}, {"rgbi", s32, "rgb"},
    {"rgb-", s8, "rgb"}, {"rgb.", f32, "rgb"}, {"hsv", u8, "hsv"},   {"hsv.", f32, "hsv"},
};

using Values = std::vector<double>;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kIntMax = 2147483647;
constexpr double kIntMin = -2147483648.0;

// Clamping comes before the cast because casting a double that does not fit is undefined. NaN,
// which clamp cannot bring into range, becomes 0; 1e30 becomes INT_MAX and -1.5 becomes -1.
std::int64_t truncated(double value) {
    return std::isnan(value) ? 0 : static_cast<std::int64_t>(std::clamp(value, kIntMin, kIntMax));
}

std::string encode(const Type& type, const Values& values) {
    std::string bytes;
    for (const double value : values) {
        const std::int64_t bits =
            type.element == f32 ? std::bit_cast<std::uint32_t>(static_cast<float>(value)) : truncated(value);
        // Keeps the low bytes, which come first on a little-endian machine, so values wrap and do
        // not saturate: 300 as u8 is 0x12C and leaves 0x2C, or 44, and -1 as u16 is 65535.
        bytes.append(reinterpret_cast<const char*>(&bits), type.elementSize());
    }
    return bytes;
}

// Takes the map by value, since looking up 'y' for a colour source inserts an entry. The special
// cases at the end apply to the mean as well as to a grey source.
double expectedGrey(const Type& from, const Type& to, std::map<char, double> in) {
    double value = in['y'];
    if (!from.isGrey()) {
        const double sum = in['r'] + in['g'] + in['b'];
        if (from.element == f32 || to.element == f32) {
            // The sum is held in a double, so three values of 3e38 still average to 3e38, although
            // their sum is beyond a float.
            value = static_cast<float>(sum / 3);
        } else {
            // Integer sums wrap to 32 bits before the division: INT_MAX + INT_MAX + 32 wraps to
            // 30, and the mean is 10. The quotient is cut towards zero, so -4 / 3 gives -1.
            value = std::trunc(static_cast<std::int32_t>(static_cast<std::int64_t>(sum)) / 3.0);
        }
    }
    if (to.name == "sign" && (from.name == "mono" || from.name == "mo16" || from.name == "int")) {
        // Halving rounds down and not towards zero: 200 gives 100, and -3 gives -2. Other sources,
        // such as "dec", are not halved.
        return std::floor(value / 2);
    }
    if (to.name == "mono" && from.name == "sign") {
        return value + 128;
    }
    if (to.name == "int" && (from.name == "dec" || from.name == "rgbi" || from.name == "rgb.")) {
        // Only the low byte survives in these cases: 300.7 is cut to 300 and gives 44, and -1.5 is
        // cut to -1 and gives 255.
        return static_cast<double>(truncated(value) & 0xFF);
    }
    return value;
}

/// No bytes for a pair that has no conversion.
std::string expectedPixel(const Type& from, const Type& to, const Values& values) {
    if (from.name == to.name) {
        return encode(to, values);
    }
    // Nothing leaves an HSV type except to itself, and only grey can enter one. The two HSV types
    // do not convert into each other either.
    if (from.isHsv() || (to.isHsv() && !from.isGrey())) {
        return {};
    }
    // Defaults for channels that the source lacks: opaque alpha, and no hue or saturation. A
    // source with its own alpha overwrites the 255.
    std::map<char, double> in{{'a', 255}, {'h', 0}, {'s', 0}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        in[from.channels[i]] = values[i];
    }
    if (to.isGrey()) {
        return encode(to, {expectedGrey(from, to, in)});
    }
    Values out;
    for (const char channel : to.channels) {
        // A channel still missing here takes the grey value. That spreads grey over r, g and b,
        // and puts it in v for HSV, so 9 becomes (0, 0, 9).
        out.push_back(in.contains(channel) ? in[channel] : in['y']);
    }
    return encode(to, out);
}

/// Any value of the element's type; every other one is from the edges.
double randomValue(Element element, std::mt19937& random) {
    // Chosen for where arithmetic gives way: 16777217 is 2^24 + 1, which a float cannot hold
    // exactly, 2147483648 is one past INT_MAX, and three times 0x1p127 exceeds a float although
    // the mean does not.
    static const std::map<Element, Values> edges = {
        {u8, {0, 1, 127, 128, 254, 255}},
        {s8, {-128, -127, -2, -1, 0, 127}},
        {u16, {0, 255, 256, 32767, 32768, 65535}},
        {s32, {kIntMin, kIntMax, -257, -1, 0, 300, 70000, 16777217}},
        {f32, {0, -0.5, -1.5, 255.75, 65536.5, 2147483648.0, kIntMin, 0x1p127, -0x1p127, kInfinity, kNan}},
    };
    const auto bits = static_cast<std::uint32_t>(random());
    if (random() % 2 == 0) {
        return edges.at(element)[bits % edges.at(element).size()];
    }
    switch (element) {
    case u8: return static_cast<std::uint8_t>(bits);
    case s8: return static_cast<std::int8_t>(bits);
    case u16: return static_cast<std::uint16_t>(bits);
    case s32: return static_cast<std::int32_t>(bits);
    // Sixteenths of a 16-bit integer stay within 2048 of zero and are exact in a float, so
    // encoding them loses nothing.
    default: return static_cast<std::int16_t>(bits) / 16.0;
    }
}

struct Geometry {
    int width;
    int height;
    int sourceQuantum;
    int destinationQuantum;
    bool sourceTopIsLow;
    bool destinationTopIsLow;
};

// A length that already fits gets no padding: with quantum 8, 15 becomes 16, while 16 and 0 stay
// as they are.
int padded(int length, int quantum) { return length % quantum == 0 ? length : length + quantum - length % quantum; }

void checkPair(const Type& from, const Type& to, const Geometry& shape, std::mt19937& random) {
    const int sourceStep = padded(shape.width * from.size(), shape.sourceQuantum);
    const int destinationStep = padded(shape.width * to.size(), shape.destinationQuantum);
    const bool flipped = shape.sourceTopIsLow != shape.destinationTopIsLow;
    // With the same type, quantum and row order, the padding is expected to come across with the
    // pixels. Otherwise the destination's own padding must stay untouched, which the different
    // fillers 's' and 'd' reveal.
    const bool copiesPadding = from.name == to.name && shape.sourceQuantum == shape.destinationQuantum && !flipped;
    std::vector<char> source(sourceStep * shape.height, 's');
    std::vector<char> destination(destinationStep * shape.height, 'd');
    std::vector<char> expected(destination.size(), copiesPadding ? 's' : 'd');
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            Values values(from.channels.size());
            std::ranges::generate(values, [&] { return randomValue(from.element, random); });
            std::ranges::copy(encode(from, values), &source[y * sourceStep + x * from.size()]);
            // When the row orders differ, row 0 of the source lands in the last row in memory:
            // with height 3, rows 0, 1, 2 go to 2, 1, 0.
            const int row = flipped ? shape.height - 1 - y : y;
            std::ranges::copy(expectedPixel(from, to, values), &expected[row * destinationStep + x * to.size()]);
        }
    }
    convertPixels(source.data(), from.code(), destination.data(), to.code(), shape.width, shape.height,
                  destination.size(), shape.sourceQuantum, shape.destinationQuantum, shape.sourceTopIsLow,
                  shape.destinationTopIsLow);
    // Compares positions and not buffers, so a failure reports the offset of the first wrong byte.
    // With no difference the mismatch is at the end, which also holds for empty pictures.
    const auto firstWrong = std::ranges::mismatch(destination, expected).in1;
    EXPECT_EQ(firstWrong - destination.begin(), std::ssize(destination))
        << from.name << " to " << to.name << ", " << shape.width << " wide";
}

TEST(PixelConversion, EveryPairFollowsTheRulesAcrossQuantaAndRowOrders) {
    std::vector<Geometry> shapes = {
        {5, 3, 8, 8, true, true},   {7, 3, 8, 8, true, false}, {3, 4, 1, 8, false, false}, {1, 3, 8, 1, false, true},
        {63, 2, 7, 3, true, false}, {96, 2, 1, 4, true, true}, {0, 3, 8, 4, true, false},  {4, 0, 4, 4, true, true},
    };
    // The vector loops must stop short of a row's end, wherever in their stride it falls.
    for (int width = 15; width < 20; ++width) {
        // Quantum 1 leaves no padding to absorb an overrun. As the rows are flipped, writing past
        // the second source row would damage the first, already converted if rows are taken in
        // order.
        shapes.push_back({width, 2, 1, 1, true, false});
    }
    // Left at its default seed, so each run draws the same values and a failure can be repeated.
    std::mt19937 random;
    int convertible = 0;
    for (const Type& from : kTypes) {
        for (const Type& to : kTypes) {
            for (const Geometry& shape : shapes) {
                checkPair(from, to, shape, random);
            }
            // Whether a rule exists depends on the types alone, so a pixel of zeros is enough to
            // ask.
            const bool hasRule = !expectedPixel(from, to, Values(from.channels.size())).empty();
            EXPECT_EQ(canConvertPixels(from.code(), to.code()), hasRule) << from.name << " to " << to.name;
            convertible += hasRule ? 1 : 0;
        }
    }
    // Of 14 * 14 pairs, each of the two HSV types fails to reach 13 others, which is 26, and the
    // seven other colour types fail to reach either HSV type, which is 14 more.
    EXPECT_EQ(convertible, 196 - 40);
}

TEST(PixelConversion, GivesTheValuesWorkedOutByHand) {
    const struct {
        std::string from;
        Values in;
        std::string to;
        Values out;
    } cases[] = {
        {"mono", {200}, "sign", {100}},
        {"sign", {-1}, "mono", {127}},
        {"sign", {-128}, "mono", {0}},
        {"sign", {-1}, "mo16", {65535}},
        {"sign", {-1}, "rgb", {255, 255, 255}},
        {"int", {-3}, "sign", {-2}},
        {"dec", {300.7}, "mono", {44}},
        {"dec", {300.7}, "int", {44}},
        {"dec", {-1.5}, "int", {255}},
        {"dec", {300.7}, "rgbi", {300, 300, 300}},
        {"rgb", {10, 20, 31}, "mono", {20}},
        {"rgb", {10, 20, 31}, "dec", {61 / 3.0}},
        {"rgb-", {-1, -1, -2}, "int", {-1}},
        {"bgr", {1, 2, 3}, "rgba", {3, 2, 1, 255}},
        {"rgba", {1, 2, 3, 4}, "bgra", {3, 2, 1, 4}},
        {"mono", {9}, "hsv", {0, 0, 9}},
        {"rgb.", {1e30, -kInfinity, kNan}, "rgbi", {kIntMax, kIntMin, 0}},
        {"rgb.", {3e38, 3e38, 3e38}, "dec", {3e38}},
        {"rgbi", {kIntMax, kIntMax, 32}, "mo16", {10}},
    };
    for (const auto& test : cases) {
        // The name must be in kTypes, as the result of find is dereferenced unchecked.
        const Type& from = *std::ranges::find(kTypes, test.from, &Type::name);
        const Type& to = *std::ranges::find(kTypes, test.to, &Type::name);
        std::string result(to.size(), '?');
        convertPixels(encode(from, test.in).data(), from.code(), result.data(), to.code(), 1, 1, result.size(), 1, 1,
                      true, true);
        // The expected values go through encode but not through expectedPixel, which keeps this
        // table independent of the rules above.
        EXPECT_EQ(result, encode(to, test.out)) << test.from << " " << test.in[0] << " to " << test.to;
    }
}

// For a code it does not handle, convertPixels exits and does not report failure, so a caller with
// a doubtful pair has to ask canConvertPixels first.
TEST(PixelConversionDeathTest, EndsTheProcessForCodesOutsideTheMatrix) {
    std::array<char, 8> in{};
    std::array<char, 8> out{};
    const auto convert = [&](int from, int to) {
        // The message goes to stdout, but EXPECT_EXIT looks only at the child's stderr.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        convertPixels(in.data(), from, out.data(), to, 1, 1, out.size(), 8, 8, true, true);
    };
    EXPECT_EXIT(convert(PIXEL_RAW16, PIXEL_RGB), testing::ExitedWithCode(1), "\\* Tried to copy type -2 to 6449010\n");
    EXPECT_EXIT(convert(PIXEL_INT, 77), testing::ExitedWithCode(1), "\\* Tried to copy type 7630441 to 77\n");
}

} // namespace
} // namespace vorn::sig
