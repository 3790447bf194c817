#pragma once

#include <vorn/dev/DataSource.h>
#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/DeviceResponder.h>
#include <vorn/dev/IAudioGrabberSound.h>
#include <vorn/dev/IAudioVisualGrabber.h>
#include <vorn/dev/IFrameGrabberControls.h>
#include <vorn/dev/IFrameGrabberImage.h>
#include <vorn/dev/IPreciselyTimed.h>
#include <vorn/dev/IService.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortReaderBuffer.h>
#include <vorn/os/PortablePair.h>
#include <vorn/os/RateThreadWrapper.h>
#include <vorn/sig/Image.h>
#include <vorn/sig/Sound.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace vorn::dev {

class IFrameGrabberControlsDC1394;

using ImageRgb = sig::ImageOf<sig::PixelRgb>;

/// The device "grabber": streams what the device that "subdevice" names delivers (images, sound, or both) on the port
/// "name", and answers camera controls that arrive there. Sound goes on "name2" unless "shared-ports" sends both as
/// pairs on one port. Locally it is the grabber itself.
///
/// The writer thread (or the caller of `updateService`, with "single_threaded") and the port's requests call the
/// device side by side. One thread opens and closes the server.
class ServerFrameGrabber : public DeviceDriver,
                           public DeviceResponder,
                           public IFrameGrabberImage,
                           public IAudioGrabberSound,
                           public IAudioVisualGrabber,
                           public IFrameGrabberControls,
                           public IService,
                           public DataSource<ImageRgb>,
                           public DataSource<sig::Sound>,
                           public DataSource<os::PortablePair<ImageRgb, sig::Sound>>,
                           public DataSource2<ImageRgb, sig::Sound> {
public:
    ServerFrameGrabber();
    ~ServerFrameGrabber() override;

    bool open(os::Searchable& config) override;
    /// Stops the stream. The port and the device stay until the server is destroyed.
    bool close() override;

    bool respond(const os::Bottle& command, os::Bottle& reply) override;

    bool startService() override;
    /// One cycle of the writer, when single-threaded.
    bool updateService() override;
    bool stopService() override { return close(); }

    bool getImage(ImageRgb& image) override;
    int height() const override;
    int width() const override;
    bool getSound(sig::Sound& sound) override;
    bool getAudioVisual(ImageRgb& image, sig::Sound& sound) override;

    bool setBrightness(double value) override;
    bool setExposure(double value) override;
    bool setSharpness(double value) override;
    bool setWhiteBalance(double blue, double red) override;
    bool setHue(double value) override;
    bool setSaturation(double value) override;
    bool setGamma(double value) override;
    bool setShutter(double value) override;
    bool setGain(double value) override;
    bool setIris(double value) override;
    double getBrightness() override;
    double getExposure() override;
    double getSharpness() override;
    bool getWhiteBalance(double& blue, double& red) override;
    double getHue() override;
    double getSaturation() override;
    double getGamma() override;
    double getShutter() override;
    double getGain() override;
    double getIris() override;

    bool fetch(ImageRgb& image) override { return getImage(image); }
    bool fetch(sig::Sound& sound) override { return getSound(sound); }
    bool fetch(os::PortablePair<ImageRgb, sig::Sound>& pair) override { return fetch(pair.head, pair.body); }
    bool fetch(ImageRgb& image, sig::Sound& sound) override { return getAudioVisual(image, sound); }

private:
    void acquireInterfaces();
    bool chooseWriter(os::Searchable& config, bool canDrop, bool addStamp);
    void registerHelp();
    bool respondToSet(const os::Bottle& command);
    bool respondToGet(const os::Bottle& command, os::Bottle& reply);

    os::Port dataPort;
    std::unique_ptr<os::Port> secondPort;
    os::RateThreadWrapper writerThread;
    PolyDriver subdevice;
    IFrameGrabberImage* imageIface = nullptr;
    IAudioGrabberSound* soundIface = nullptr;
    IAudioVisualGrabber* audioVisualIface = nullptr;
    IFrameGrabberControls* controlsIface = nullptr;
    IFrameGrabberControlsDC1394* extendedIface = nullptr;
    IPreciselyTimed* timedIface = nullptr;
    /// A group may step the server while its owner closes it.
    std::atomic<bool> active = false;
    bool singleThreaded = false;
};

/// The device "remote_grabber": the images of a "grabber" server, whose port "remote" names, on the local port "local",
/// and its camera controls. One thread at a time waits for an image; any may use the controls.
class RemoteFrameGrabber : public IFrameGrabberImage, public IFrameGrabberControls, public DeviceDriver {
public:
    /// Always succeeds: the server may come later.
    bool open(os::Searchable& config) override;
    /// Also wakes a caller who waits for an image.
    bool close() override;

    /// Waits for the next image; false when the port closes first.
    bool getImage(ImageRgb& image) override;
    /// Of the last image; 0 before the first.
    int height() const override { return lastHeight; }
    int width() const override { return lastWidth; }

    bool setBrightness(double value) override { return setControl("bri", {value}); }
    bool setExposure(double value) override { return setControl("expo", {value}); }
    bool setSharpness(double value) override { return setControl("shar", {value}); }
    bool setWhiteBalance(double blue, double red) override { return setControl("whit", {blue, red}); }
    bool setHue(double value) override { return setControl("hue", {value}); }
    bool setSaturation(double value) override { return setControl("satu", {value}); }
    bool setGamma(double value) override { return setControl("gamm", {value}); }
    bool setShutter(double value) override { return setControl("shut", {value}); }
    bool setGain(double value) override { return setControl("gain", {value}); }
    bool setIris(double value) override { return setControl("iris", {value}); }
    double getBrightness() override { return getControl("bri"); }
    double getExposure() override { return getControl("expo"); }
    double getSharpness() override { return getControl("shar"); }
    /// False without an answer.
    bool getWhiteBalance(double& blue, double& red) override;
    double getHue() override { return getControl("hue"); }
    double getSaturation() override { return getControl("satu"); }
    double getGamma() override { return getControl("gamm"); }
    double getShutter() override { return getControl("shut"); }
    double getGain() override { return getControl("gain"); }
    double getIris() override { return getControl("iris"); }

private:
    bool setControl(const char* code, std::initializer_list<double> values);
    /// 0 without an answer.
    double getControl(const char* code);
    bool askControl(const char* code, os::Bottle& reply);

    os::Port port;
    os::PortReaderBuffer<ImageRgb> reader;
    os::ConstString remoteName;
    os::ConstString localName;
    std::mutex imageMutex;
    std::atomic<int> lastHeight = 0;
    std::atomic<int> lastWidth = 0;
};

} // namespace vorn::dev
