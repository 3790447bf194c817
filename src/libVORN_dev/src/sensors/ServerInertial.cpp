#include <vorn/dev/ServerInertial.h>

#include <vorn/dev/DataSource.h>
#include <vorn/dev/impl/Subdevice.h>
#include <vorn/os/Clock.h>
#include <vorn/os/Stamp.h>
#include <vorn/os/Value.h>

#include <cstdio>

namespace vorn::dev {
namespace {

/// The shortest time between two readings.
constexpr auto kInertialPeriod = std::chrono::milliseconds(5);

/// Opens the subdevice as the two sensor servers do, and says why it did not. Gives false only when none is named:
/// a server whose subdevice cannot be made still opens its port before it fails.
bool openSensorSubdevice(PolyDriver& subdevice, os::Searchable& config, const char* server) {
    if (!config.check("subdevice")) {
        std::printf("\"--subdevice <name>\" not set for %s\n", server);
        return false;
    }
    std::printf("Subdevice %s\n", config.find("subdevice").toString().c_str());
    impl::openSubdevice(subdevice, config, "subdevice");
    return true;
}

bool openPort(os::Port& port, os::Searchable& config, const char* defaultName) {
    const os::ConstString name = config.check("name", os::Value(defaultName)).asString();
    if (!port.open(name)) {
        std::printf("Cannot open the port %s\n", name.c_str());
        return false;
    }
    return true;
}

} // namespace

ServerInertial::~ServerInertial() {
    ServerInertial::close();
    port.close();
    subdevice.close();
}

bool ServerInertial::open(os::Searchable& config) {
    port.setReader(*this);
    if (!openSensorSubdevice(subdevice, config, "server_inertial")) {
        return false;
    }
    sensorIface = subdevice.view<IGenericSensor>();
    timedIface = subdevice.view<IPreciselyTimed>();
    if (sensorIface != nullptr) {
        bottleWriter.attach(port);
    }
    if (!openPort(port, config, "/inertial") || sensorIface == nullptr) {
        sensorIface = nullptr;
        return false;
    }
    return start();
}

bool ServerInertial::close() {
    if (sensorIface == nullptr) {
        return false;
    }
    stop();
    sensorIface = nullptr;
    return true;
}

bool ServerInertial::readInertial(os::Bottle& bottle) {
    if (sensorIface == nullptr) {
        return false;
    }
    int channels = 0;
    sensorIface->getChannels(&channels);
    sig::Vector values(std::max(channels, 0));
    const bool ok = sensorIface->read(values);
    bottle.clear();
    if (ok) {
        for (int i = 0; i < channels && i < static_cast<int>(values.size()); ++i) {
            bottle.addDouble(values[i]);
        }
    }
    return ok;
}

void ServerInertial::run() {
    std::puts("Server Inertial starting");
    os::Clock& clock = os::Clock::system();
    while (!isStopping()) {
        const os::Clock::TimePoint start = clock.now();
        os::Bottle& bottle = bottleWriter.prepare();
        readInertial(bottle);
        os::Stamp stamp;
        if (timedIface != nullptr) {
            stamp = timedIface->getLastInputStamp();
        } else {
            stamp.update();
        }
        if (!announced) {
            std::puts("Writing an Inertial measurement.");
            announced = true;
        }
        port.setEnvelope(stamp);
        bottleWriter.write(false);
        // To the microsecond, since whole milliseconds would shorten every period.
        clock.sleepUntil(start + kInertialPeriod, {});
    }
    std::puts("Server Inertial stopping");
}

bool ServerInertial::read(sig::Vector& values) { return sensorIface != nullptr && sensorIface->read(values); }
bool ServerInertial::getChannels(int* channels) { return sensorIface != nullptr && sensorIface->getChannels(channels); }
bool ServerInertial::calibrate(int channel, double value) {
    return sensorIface != nullptr && sensorIface->calibrate(channel, value);
}

bool ServerInertial::read(os::ConnectionReader& connection) {
    os::Bottle ignored;
    return ignored.read(connection);
}

ServerSoundGrabber::~ServerSoundGrabber() {
    ServerSoundGrabber::close();
    port.close();
    subdevice.close();
}

bool ServerSoundGrabber::open(os::Searchable& config) {
    std::puts("(NOTE: Alternative to ServerSoundGrabber: just use normal ServerFrameGrabber)");
    port.setReader(*this);
    if (!openSensorSubdevice(subdevice, config, "server_soundgrabber")) {
        return false;
    }
    soundIface = subdevice.view<IAudioGrabberSound>();
    if (soundIface != nullptr) {
        soundWriter.attach(port);
    }
    if (!openPort(port, config, "/sound_grabber") || soundIface == nullptr) {
        soundIface = nullptr;
        return false;
    }
    std::puts("\n\n----------------wrapper--------------\n\n\n");
    return start();
}

bool ServerSoundGrabber::close() {
    if (soundIface == nullptr) {
        return false;
    }
    stop();
    soundIface = nullptr;
    return true;
}

bool ServerSoundGrabber::getSound(sig::Sound& sound) { return soundIface != nullptr && soundIface->getSound(sound); }

/// A block that could not be had is not sent again as if it were new.
void ServerSoundGrabber::run() {
    while (!isStopping()) {
        sig::Sound& sound = soundWriter.prepare();
        if (getSound(sound)) {
            soundWriter.write(false);
        } else {
            pauseAfterFailure();
        }
    }
    std::puts("Sound grabber stopping");
}

bool ServerSoundGrabber::read(os::ConnectionReader& connection) {
    os::Bottle command;
    if (!command.read(connection)) {
        return false;
    }
    std::printf("command received: %s\n", command.toString().c_str());
    std::puts("Returning from command reading");
    return true;
}

} // namespace vorn::dev
