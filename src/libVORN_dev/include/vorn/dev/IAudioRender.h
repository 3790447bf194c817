#pragma once

#include <vorn/sig/Sound.h>

namespace vorn::dev {

/// A sink for sound.
class IAudioRender {
public:
    virtual ~IAudioRender() = default;

    virtual bool renderSound(sig::Sound& sound) = 0;
};

} // namespace vorn::dev
