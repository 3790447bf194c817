#pragma once

#include <vorn/sig/Image.h>

namespace vorn::dev {

/// A sink for colour images.
class IFrameWriterImage {
public:
    virtual ~IFrameWriterImage() = default;

    virtual bool putImage(sig::ImageOf<sig::PixelRgb>& image) = 0;
};

} // namespace vorn::dev
