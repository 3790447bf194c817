/*
 * Sets and reads a camera's settings as doubles. Setters return a bool, but most getters return
 * the value itself and so have no separate way to report failure.
 */
#pragma once

namespace vorn::dev {

/// A camera's settings.
class IFrameGrabberControls {
public:
    virtual ~IFrameGrabberControls() = default;

    virtual bool setBrightness(double value) = 0;
    virtual bool setExposure(double value) = 0;
    virtual bool setSharpness(double value) = 0;
    // Blue comes before red, here and in the getter. Both are doubles, so the compiler does not
    // notice a swap.
    virtual bool setWhiteBalance(double blue, double red) = 0;
    virtual bool setHue(double value) = 0;
    virtual bool setSaturation(double value) = 0;
    virtual bool setGamma(double value) = 0;
    virtual bool setShutter(double value) = 0;
    virtual bool setGain(double value) = 0;
    virtual bool setIris(double value) = 0;

    virtual double getBrightness() = 0;
    virtual double getExposure() = 0;
    virtual double getSharpness() = 0;
    virtual bool getWhiteBalance(double& blue, double& red) = 0;
    virtual double getHue() = 0;
    virtual double getSaturation() = 0;
    virtual double getGamma() = 0;
    virtual double getShutter() = 0;
    virtual double getGain() = 0;
    virtual double getIris() = 0;
};

} // namespace vorn::dev
