#pragma once

#include <vorn/sig/Image.h>
#include <vorn/sig/Sound.h>

namespace vorn::dev {

/// A sink for images with the sound that belongs to them.
class IFrameWriterAudioVisual {
public:
    virtual ~IFrameWriterAudioVisual() = default;

    virtual bool putAudioVisual(sig::ImageOf<sig::PixelRgb>& image, sig::Sound& sound) = 0;
};

} // namespace vorn::dev
