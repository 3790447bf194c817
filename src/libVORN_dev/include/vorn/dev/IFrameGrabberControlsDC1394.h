#pragma once

#include <vorn/dev/IFrameGrabberControls.h>

namespace vorn::dev {

/// The further controls of a camera on an IEEE 1394 bus: its features by number, its video modes and rates, the window
/// of its free-size format, and the bus itself. The grabber server offers them on its port; no device here has them.
class IFrameGrabberControlsDC1394 : public IFrameGrabberControls {
public:
    ~IFrameGrabberControlsDC1394() override = default;

    virtual bool hasFeature(int feature) = 0;
    virtual bool setFeature(int feature, double value) = 0;
    virtual double getFeature(int feature) = 0;
    virtual bool hasOnOff(int feature) = 0;
    virtual bool setActive(int feature, bool onoff) = 0;
    virtual bool getActive(int feature) = 0;
    virtual bool hasManual(int feature) = 0;
    virtual bool hasAuto(int feature) = 0;
    virtual bool hasOnePush(int feature) = 0;
    virtual bool setAutomatic(int feature, bool automatic) = 0;
    virtual bool getAutomatic(int feature) = 0;
    virtual bool setOnePush(int feature) = 0;
    virtual int getVideoModeMask() = 0;
    virtual int getVideoMode() = 0;
    virtual bool setVideoMode(int mode) = 0;
    virtual int getRateMask() = 0;
    virtual int getRate() = 0;
    virtual bool setRate(int rate) = 0;
    virtual int getBusSpeed() = 0;
    virtual bool setBusSpeed(int speed) = 0;
    virtual int getColorCodingMask(int mode) = 0;
    virtual int getColorCoding() = 0;
    virtual bool setColorCoding(int coding) = 0;
    virtual bool setWhiteBalanceLevels(double blue, double red) = 0;
    virtual bool getWhiteBalanceLevels(double& blue, double& red) = 0;
    virtual bool getWindowLimits(int& maxWidth, int& maxHeight, int& widthStep, int& heightStep) = 0;
    virtual bool getWindow(int& width, int& height) = 0;
    virtual bool setWindow(int width, int height) = 0;
    virtual bool setFastBus(bool fast) = 0;
    virtual bool getFastBus() = 0;
    virtual bool setTransmission(bool on) = 0;
    virtual bool getTransmission() = 0;
    virtual bool setBroadcast(bool on) = 0;
    virtual bool setDefaults() = 0;
    virtual bool reset() = 0;
    virtual bool setPower(bool on) = 0;
    virtual bool setCapture(bool on) = 0;
    virtual int getBytesPerPacket() = 0;
    virtual bool setBytesPerPacket(int bytes) = 0;
};

} // namespace vorn::dev
