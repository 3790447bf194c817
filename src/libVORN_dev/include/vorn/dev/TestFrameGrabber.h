#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IFrameGrabberControls.h>
#include <vorn/dev/IFrameGrabberImage.h>

#include <cstdint>

namespace vorn::dev {

/// The device "test_grabber": makes pictures at "freq" images a second (or one every "period" seconds) in the pattern
/// "mode": a scrolling line, a bouncing ball, a grid or noise. One thread takes the images; any may ask their size.
class TestFrameGrabber : public DeviceDriver, public IFrameGrabberImage, public IFrameGrabberControls {
public:
    /// Fails for a negative size or a frequency of 0.
    bool open(os::Searchable& config) override;
    bool close() override { return true; }

    /// Waits until the next image is due, then draws it.
    bool getImage(sig::ImageOf<sig::PixelRgb>& image) override;
    int height() const override { return imageHeight; }
    int width() const override { return imageWidth; }

    // There is nothing to control.
    bool setBrightness(double /*value*/) override { return false; }
    bool setExposure(double /*value*/) override { return false; }
    bool setSharpness(double /*value*/) override { return false; }
    bool setWhiteBalance(double /*blue*/, double /*red*/) override { return false; }
    bool setHue(double /*value*/) override { return false; }
    bool setSaturation(double /*value*/) override { return false; }
    bool setGamma(double /*value*/) override { return false; }
    bool setShutter(double /*value*/) override { return false; }
    bool setGain(double /*value*/) override { return false; }
    bool setIris(double /*value*/) override { return false; }
    double getBrightness() override { return 0; }
    double getExposure() override { return 0; }
    double getSharpness() override { return 0; }
    bool getWhiteBalance(double& blue, double& red) override;
    double getHue() override { return 0; }
    double getSaturation() override { return 0; }
    double getGamma() override { return 0; }
    double getShutter() override { return 0; }
    double getGain() override { return 0; }
    double getIris() override { return 0; }

private:
    void waitForNextImage();
    void draw(sig::ImageOf<sig::PixelRgb>& image);
    void drawBall(sig::ImageOf<sig::PixelRgb>& image);
    void moveBall();

    int lineRow = 0;
    int ballX = 0;
    int ballY = 0;
    int imageWidth = 128;
    int imageHeight = 128;
    std::uint32_t walkState = 0;
    double period = 1.0 / 30;
    /// -1 for no waiting at all.
    double frequency = 30;
    /// When the image under way is due, in seconds.
    double nextTime = 0;
    int mode = 0;
};

} // namespace vorn::dev
