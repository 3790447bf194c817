#pragma once

#include <vorn/sig/Sound.h>

namespace vorn::dev {

/// A source of sound.
class IAudioGrabberSound {
public:
    virtual ~IAudioGrabberSound() = default;

    virtual bool getSound(sig::Sound& sound) = 0;
};

} // namespace vorn::dev
