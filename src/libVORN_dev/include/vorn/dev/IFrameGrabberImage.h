#pragma once

#include <vorn/sig/Image.h>

namespace vorn::dev {

/// A source of colour images.
class IFrameGrabberImage {
public:
    virtual ~IFrameGrabberImage() = default;

    virtual bool getImage(sig::ImageOf<sig::PixelRgb>& image) = 0;
    virtual int height() const = 0;
    virtual int width() const = 0;
};

} // namespace vorn::dev
