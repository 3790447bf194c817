#include <vorn/dev/ServerFrameGrabber.h>

#include <vorn/dev/IAudioVisualStream.h>
#include <vorn/dev/IFrameGrabberControlsDC1394.h>
#include <vorn/dev/impl/Subdevice.h>
#include <vorn/os/Time.h>
#include <vorn/os/Value.h>
#include <vorn/os/Vocab.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev {
namespace {

using os::Vocab::encode;
using Extended = IFrameGrabberControlsDC1394;

constexpr double kPauseAfterFailure = 0.005;

/// A camera control of the base interface, by its code on the wire.
struct Control {
    int code;
    bool (*set)(IFrameGrabberControls&, double);
    double (*get)(IFrameGrabberControls&);
};
constexpr Control kControls[] = {
    {encode("bri"), [](IFrameGrabberControls& c, double v) { return c.setBrightness(v); },
     [](IFrameGrabberControls& c) { return c.getBrightness(); }},
    {encode("expo"), [](IFrameGrabberControls& c, double v) { return c.setExposure(v); },
     [](IFrameGrabberControls& c) { return c.getExposure(); }},
    {encode("shar"), [](IFrameGrabberControls& c, double v) { return c.setSharpness(v); },
     [](IFrameGrabberControls& c) { return c.getSharpness(); }},
    {encode("hue"), [](IFrameGrabberControls& c, double v) { return c.setHue(v); },
     [](IFrameGrabberControls& c) { return c.getHue(); }},
    {encode("satu"), [](IFrameGrabberControls& c, double v) { return c.setSaturation(v); },
     [](IFrameGrabberControls& c) { return c.getSaturation(); }},
    {encode("gamm"), [](IFrameGrabberControls& c, double v) { return c.setGamma(v); },
     [](IFrameGrabberControls& c) { return c.getGamma(); }},
    {encode("shut"), [](IFrameGrabberControls& c, double v) { return c.setShutter(v); },
     [](IFrameGrabberControls& c) { return c.getShutter(); }},
    {encode("gain"), [](IFrameGrabberControls& c, double v) { return c.setGain(v); },
     [](IFrameGrabberControls& c) { return c.getGain(); }},
    {encode("iris"), [](IFrameGrabberControls& c, double v) { return c.setIris(v); },
     [](IFrameGrabberControls& c) { return c.getIris(); }},
};

const Control* findControl(int code) {
    const auto found = std::ranges::find(kControls, code, &Control::code);
    return found != std::end(kControls) ? found : nullptr;
}

/// The further controls: each reads its arguments from elements 1 on, and either fills the reply and gives true, or
/// leaves it empty and gives the operation's result.
struct ExtendedControl {
    int code;
    bool (*respond)(Extended&, const os::Bottle& command, os::Bottle& reply);
};

int intAt(const os::Bottle& command, int index) { return command.get(index).asInt(); }
double doubleAt(const os::Bottle& command, int index) { return command.get(index).asDouble(); }
bool flagAt(const os::Bottle& command, int index) { return command.get(index).asInt() != 0; }
bool addFlag(os::Bottle& reply, bool flag) {
    reply.addInt(flag ? 1 : 0);
    return true;
}
bool addInt(os::Bottle& reply, int value) {
    reply.addInt(value);
    return true;
}

constexpr ExtendedControl kExtendedControls[] = {
    {encode("DR2a"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.hasFeature(intAt(m, 1))); }},
    {encode("DR2b"),
     [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setFeature(intAt(m, 1), doubleAt(m, 2)); }},
    {encode("DR2c"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) {
         r.addDouble(c.getFeature(intAt(m, 1)));
         return true;
     }},
    {encode("DR2d"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.hasOnOff(intAt(m, 1))); }},
    {encode("DR2e"),
     [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setActive(intAt(m, 1), flagAt(m, 2)); }},
    {encode("DR2f"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.getActive(intAt(m, 1))); }},
    {encode("DR2h"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.hasManual(intAt(m, 1))); }},
    {encode("DR2g"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.hasAuto(intAt(m, 1))); }},
    {encode("DR2i"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.hasOnePush(intAt(m, 1))); }},
    {encode("DR2j"),
     [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setAutomatic(intAt(m, 1), flagAt(m, 2)); }},
    {encode("DR2k"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addFlag(r, c.getAutomatic(intAt(m, 1))); }},
    {encode("DR2l"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setOnePush(intAt(m, 1)); }},
    {encode("DR2m"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getVideoModeMask()); }},
    {encode("DR2n"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getVideoMode()); }},
    {encode("DR2o"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setVideoMode(intAt(m, 1)); }},
    {encode("DR2p"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getRateMask()); }},
    {encode("DR2q"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getRate()); }},
    {encode("DR2r"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setRate(intAt(m, 1)); }},
    {encode("DR2s"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getBusSpeed()); }},
    {encode("DR2t"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setBusSpeed(intAt(m, 1)); }},
    {encode("DR2u"),
     [](Extended& c, const os::Bottle& m, os::Bottle& r) { return addInt(r, c.getColorCodingMask(intAt(m, 1))); }},
    {encode("DR2v"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getColorCoding()); }},
    {encode("DR2w"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setColorCoding(intAt(m, 1)); }},
    {encode("DR2x"), [](Extended& c, const os::Bottle& m,
                        os::Bottle&) { return c.setWhiteBalanceLevels(doubleAt(m, 1), doubleAt(m, 2)); }},
    {encode("DR2y"),
     [](Extended& c, const os::Bottle&, os::Bottle& r) {
         double blue = 0;
         double red = 0;
         c.getWhiteBalanceLevels(blue, red);
         r.addDouble(blue);
         r.addDouble(red);
         return true;
     }},
    {encode("DR2z"),
     [](Extended& c, const os::Bottle&, os::Bottle& r) {
         int limits[4] = {};
         c.getWindowLimits(limits[0], limits[1], limits[2], limits[3]);
         for (const int limit : limits) {
             r.addInt(limit);
         }
         return true;
     }},
    {encode("DR2A"),
     [](Extended& c, const os::Bottle&, os::Bottle& r) {
         int width = 0;
         int height = 0;
         c.getWindow(width, height);
         r.addInt(width);
         r.addInt(height);
         return true;
     }},
    {encode("DR2B"),
     [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setWindow(intAt(m, 1), intAt(m, 2)); }},
    {encode("DR2C"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setFastBus(flagAt(m, 1)); }},
    {encode("DR2D"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addFlag(r, c.getFastBus()); }},
    {encode("DR2E"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setTransmission(flagAt(m, 1)); }},
    {encode("DR2F"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addFlag(r, c.getTransmission()); }},
    {encode("DR2I"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setBroadcast(flagAt(m, 1)); }},
    {encode("DR2J"), [](Extended& c, const os::Bottle&, os::Bottle&) { return c.setDefaults(); }},
    {encode("DR2K"), [](Extended& c, const os::Bottle&, os::Bottle&) { return c.reset(); }},
    {encode("DR2L"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setPower(flagAt(m, 1)); }},
    {encode("DR2M"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setCapture(flagAt(m, 1)); }},
    {encode("DR2O"), [](Extended& c, const os::Bottle&, os::Bottle& r) { return addInt(r, c.getBytesPerPacket()); }},
    {encode("DR2N"), [](Extended& c, const os::Bottle& m, os::Bottle&) { return c.setBytesPerPacket(intAt(m, 1)); }},
};

} // namespace

void pauseAfterFailure() { os::Time::delay(kPauseAfterFailure); }

ServerFrameGrabber::ServerFrameGrabber() = default;

ServerFrameGrabber::~ServerFrameGrabber() {
    ServerFrameGrabber::close();
    // No request may reach the device once it is gone.
    dataPort.close();
    subdevice.close();
}

bool ServerFrameGrabber::open(os::Searchable& config) {
    if (active) {
        std::puts("Did you just try to open the same ServerFrameGrabber twice?");
        return false;
    }
    dataPort.setReader(*this);
    if (!config.check("subdevice", "name (or nested configuration) of device to wrap")) {
        std::puts("\"--subdevice <name>\" not set for server_framegrabber");
        return false;
    }
    if (!impl::openSubdevice(subdevice, config, "subdevice")) {
        return false;
    }
    acquireInterfaces();
    const bool canDrop = !config.check("no_drop", "if present, use strict policy for sending data");
    const bool addStamp = config.check("stamp", "if present, add timestamps to data");
    const os::ConstString name = config.check("name", os::Value("/grabber"), "name of port to send data on").asString();
    if (!dataPort.open(name)) {
        std::printf("Cannot open the port %s\n", name.c_str());
        return false;
    }
    const double framerate =
        config.check("framerate", os::Value("0"), "maximum rate in Hz to read from subdevice").asDouble();
    if (!chooseWriter(config, canDrop, addStamp)) {
        return false;
    }
    singleThreaded = config.check("single_threaded", "if present, operate in single threaded mode");
    registerHelp();
    active = true;
    if (!writerThread.open(framerate, singleThreaded)) {
        active = false;
        return false;
    }
    return true;
}

void ServerFrameGrabber::acquireInterfaces() {
    bool hasAudio = true;
    bool hasVideo = true;
    if (auto* const stream = subdevice.view<IAudioVisualStream>()) {
        hasAudio = stream->hasAudio();
        hasVideo = stream->hasVideo();
    }
    if (hasVideo) {
        imageIface = subdevice.view<IFrameGrabberImage>();
    }
    if (hasAudio) {
        soundIface = subdevice.view<IAudioGrabberSound>();
        if (hasVideo) {
            audioVisualIface = subdevice.view<IAudioVisualGrabber>();
        }
    }
    controlsIface = subdevice.view<IFrameGrabberControls>();
    extendedIface = dynamic_cast<IFrameGrabberControlsDC1394*>(controlsIface);
    timedIface = subdevice.view<IPreciselyTimed>();
}

bool ServerFrameGrabber::chooseWriter(os::Searchable& config, bool canDrop, bool addStamp) {
    using Pair = os::PortablePair<ImageRgb, sig::Sound>;
    if (audioVisualIface != nullptr &&
        !config.check("shared-ports", "If present, send audio and images on same port")) {
        secondPort = std::make_unique<os::Port>();
        const os::ConstString name2 = config
                                          .check("name2", os::Value("/grabber2"),
                                                 "Name of second port to send data on, when audio and images sent "
                                                 "seperately")
                                          .asString();
        if (!secondPort->open(name2)) {
            std::printf("Cannot open the port %s\n", name2.c_str());
            return false;
        }
        std::puts("Grabber for images and sound (in separate ports)");
        writerThread.attach(new DataWriter2<ImageRgb, sig::Sound>(dataPort, *secondPort, *this, canDrop, addStamp));
    } else if (audioVisualIface != nullptr) {
        std::puts("Grabber for images and sound (in shared port)");
        writerThread.attach(new DataWriter<Pair>(dataPort, *this, nullptr, canDrop, addStamp));
    } else if (imageIface != nullptr) {
        std::puts("Grabber for images");
        writerThread.attach(new DataWriter<ImageRgb>(dataPort, *this, timedIface, canDrop, addStamp));
    } else if (soundIface != nullptr) {
        std::puts("Grabber for sound");
        writerThread.attach(new DataWriter<sig::Sound>(dataPort, *this, nullptr, canDrop, false));
    } else {
        std::printf("subdevice <%s> doesn't look like a framegrabber\n", config.find("subdevice").toString().c_str());
        return false;
    }
    return true;
}

void ServerFrameGrabber::registerHelp() {
    resetHelp();
    const char* const entries[][2] = {
        {"[set] [bri] $fBrightness", "set brightness"},
        {"[set] [expo] $fExposure", "set exposure"},
        {"[set] [shar] $fSharpness", "set sharpness"},
        {"[set] [whit] $fBlue $fRed", "set white balance"},
        {"[set] [hue] $fHue", "set hue"},
        {"[set] [satu] $fSaturation", "set saturation"},
        {"[set] [gamm] $fGamma", "set gamma"},
        {"[set] [shut] $fShutter", "set shutter"},
        {"[set] [gain] $fGain", "set gain"},
        {"[set] [iris] $fIris", "set iris"},
        {"[get] [bri]", "get brightness"},
        {"[get] [expo]", "get exposure"},
        {"[get] [shar]", "get sharpness"},
        {"[get] [whit]", "get white balance"},
        {"[get] [hue]", "get hue"},
        {"[get] [satu]", "get saturation"},
        {"[get] [gamm]", "get gamma"},
        {"[get] [shut]", "get shutter"},
        {"[get] [gain]", "get gain"},
        {"[get] [iris]", "get iris"},
        {"[get] [w]", "get width of image"},
        {"[get] [h]", "get height of image"},
    };
    for (const auto& [syntax, explanation] : entries) {
        addHelpEntry(syntax, explanation);
    }
}

bool ServerFrameGrabber::close() {
    if (!active) {
        return false;
    }
    active = false;
    writerThread.stop();
    secondPort.reset();
    return true;
}

bool ServerFrameGrabber::startService() { return !singleThreaded && active; }

bool ServerFrameGrabber::updateService() {
    if (!singleThreaded) {
        return false;
    }
    if (active) {
        writerThread.step();
    }
    return active;
}

bool ServerFrameGrabber::respond(const os::Bottle& command, os::Bottle& reply) {
    const int action = command.get(0).asVocab();
    if (action == encode("set")) {
        std::puts("set command received");
        if (const Control* control = findControl(command.get(1).asVocab())) {
            return control->set(*this, command.get(2).asDouble());
        }
        if (command.get(1).asVocab() == encode("whit")) {
            return setWhiteBalance(command.get(2).asDouble(), command.get(3).asDouble());
        }
    } else if (action == encode("get")) {
        std::puts("get command received");
        reply.addVocab(encode("is"));
        reply.add(command.get(1));
        if (respondToGet(command, reply)) {
            return true;
        }
    } else if (extendedIface != nullptr) {
        const auto found = std::ranges::find(kExtendedControls, action, &ExtendedControl::code);
        if (found != std::end(kExtendedControls)) {
            return found->respond(*extendedIface, command, reply);
        }
    }
    return DeviceResponder::respond(command, reply);
}

bool ServerFrameGrabber::respondToGet(const os::Bottle& command, os::Bottle& reply) {
    const int sub = command.get(1).asVocab();
    if (const Control* control = findControl(sub)) {
        reply.addDouble(control->get(*this));
        return true;
    }
    switch (sub) {
    case encode("whit"): {
        double blue = 0;
        double red = 0;
        getWhiteBalance(blue, red);
        reply.addDouble(blue);
        reply.addDouble(red);
        return true;
    }
    case encode("w"): reply.addInt(width()); return true;
    case encode("h"): reply.addInt(height()); return true;
    default: return false;
    }
}

bool ServerFrameGrabber::getImage(ImageRgb& image) { return imageIface != nullptr && imageIface->getImage(image); }
int ServerFrameGrabber::height() const { return imageIface != nullptr ? imageIface->height() : 0; }
int ServerFrameGrabber::width() const { return imageIface != nullptr ? imageIface->width() : 0; }
bool ServerFrameGrabber::getSound(sig::Sound& sound) { return soundIface != nullptr && soundIface->getSound(sound); }
bool ServerFrameGrabber::getAudioVisual(ImageRgb& image, sig::Sound& sound) {
    return audioVisualIface != nullptr && audioVisualIface->getAudioVisual(image, sound);
}

bool ServerFrameGrabber::setBrightness(double v) { return controlsIface != nullptr && controlsIface->setBrightness(v); }
bool ServerFrameGrabber::setExposure(double v) { return controlsIface != nullptr && controlsIface->setExposure(v); }
bool ServerFrameGrabber::setSharpness(double v) { return controlsIface != nullptr && controlsIface->setSharpness(v); }
bool ServerFrameGrabber::setWhiteBalance(double blue, double red) {
    return controlsIface != nullptr && controlsIface->setWhiteBalance(blue, red);
}
bool ServerFrameGrabber::setHue(double v) { return controlsIface != nullptr && controlsIface->setHue(v); }
bool ServerFrameGrabber::setSaturation(double v) { return controlsIface != nullptr && controlsIface->setSaturation(v); }
bool ServerFrameGrabber::setGamma(double v) { return controlsIface != nullptr && controlsIface->setGamma(v); }
bool ServerFrameGrabber::setShutter(double v) { return controlsIface != nullptr && controlsIface->setShutter(v); }
bool ServerFrameGrabber::setGain(double v) { return controlsIface != nullptr && controlsIface->setGain(v); }
bool ServerFrameGrabber::setIris(double v) { return controlsIface != nullptr && controlsIface->setIris(v); }
double ServerFrameGrabber::getBrightness() { return controlsIface != nullptr ? controlsIface->getBrightness() : 0; }
double ServerFrameGrabber::getExposure() { return controlsIface != nullptr ? controlsIface->getExposure() : 0; }
double ServerFrameGrabber::getSharpness() { return controlsIface != nullptr ? controlsIface->getSharpness() : 0; }
bool ServerFrameGrabber::getWhiteBalance(double& blue, double& red) {
    return controlsIface != nullptr && controlsIface->getWhiteBalance(blue, red);
}
double ServerFrameGrabber::getHue() { return controlsIface != nullptr ? controlsIface->getHue() : 0; }
double ServerFrameGrabber::getSaturation() { return controlsIface != nullptr ? controlsIface->getSaturation() : 0; }
double ServerFrameGrabber::getGamma() { return controlsIface != nullptr ? controlsIface->getGamma() : 0; }
double ServerFrameGrabber::getShutter() { return controlsIface != nullptr ? controlsIface->getShutter() : 0; }
double ServerFrameGrabber::getGain() { return controlsIface != nullptr ? controlsIface->getGain() : 0; }
double ServerFrameGrabber::getIris() { return controlsIface != nullptr ? controlsIface->getIris() : 0; }

} // namespace vorn::dev
