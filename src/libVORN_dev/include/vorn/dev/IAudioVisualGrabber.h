#pragma once

#include <vorn/sig/Image.h>
#include <vorn/sig/Sound.h>

namespace vorn::dev {

/// A source of images with the sound that belongs to them.
class IAudioVisualGrabber {
public:
    virtual ~IAudioVisualGrabber() = default;

    virtual bool getAudioVisual(sig::ImageOf<sig::PixelRgb>& image, sig::Sound& sound) = 0;
};

} // namespace vorn::dev
