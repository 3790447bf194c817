#pragma once

namespace vorn::dev {

/// Says which of the two an audio-visual device really carries.
class IAudioVisualStream {
public:
    virtual ~IAudioVisualStream() = default;

    virtual bool hasAudio() = 0;
    virtual bool hasVideo() = 0;
};

} // namespace vorn::dev
