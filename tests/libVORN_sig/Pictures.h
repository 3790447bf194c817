/*
 * Builds small images from strings and turns images back into strings for comparison.
 */
#pragma once

#include <vorn/sig/Image.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::test {

/// The bytes of each row's pixels, row 0 first.
using Rows = std::vector<std::string>;

// Rows must be equally long, since the first sets the width and each is copied unchecked. The
// layout is set before resize, which applies it.
inline sig::FlexImage imageOf(int code, int pixelSize, const Rows& rows, int quantum = 0, bool topIsLow = true) {
    sig::FlexImage image;
    image.setPixelCode(code);
    image.setPixelSize(pixelSize);
    image.setQuantum(quantum);
    image.setTopIsLow(topIsLow);
    image.resize(rows.empty() ? 0 : static_cast<int>(rows[0].size()) / pixelSize, static_cast<int>(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        std::ranges::copy(rows[y], image.row(y));
    }
    return image;
}

// Leaves out the padding, unlike bufferOf, which returns memory as it lies.
inline Rows rowsOf(const sig::Image& image) {
    Rows rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back(image.row(y), image.width() * image.getPixelSize());
    }
    return rows;
}

inline std::string bufferOf(const sig::Image& image) { return {image.data(), image.data() + image.getRawImageSize()}; }

} // namespace vorn::test
