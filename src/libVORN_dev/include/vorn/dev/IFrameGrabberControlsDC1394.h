#pragma once

namespace vorn::dev {

/// Marks a camera that is controlled over IEEE 1394.
class IFrameGrabberControlsDC1394 {
public:
    virtual ~IFrameGrabberControlsDC1394() = default;
};

} // namespace vorn::dev
