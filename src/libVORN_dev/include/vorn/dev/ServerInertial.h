#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IAudioGrabberSound.h>
#include <vorn/dev/IGenericSensor.h>
#include <vorn/dev/IPreciselyTimed.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Bottle.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortReader.h>
#include <vorn/os/PortWriterBuffer.h>
#include <vorn/os/Thread.h>
#include <vorn/sig/Sound.h>

namespace vorn::dev {

/// The device "inertial": streams the readings of the sensor that "subdevice" names, as bottles of doubles, on the
/// port "name" (default "/inertial"), at most one every 5 ms. Messages that arrive there are read and dropped.
/// One thread opens and closes it.
class ServerInertial : public DeviceDriver, public os::Thread, public os::PortReader, public IGenericSensor {
public:
    ~ServerInertial() override;

    bool open(os::Searchable& config) override;
    /// Stops the stream.
    bool close() override;
    /// One reading; an empty bottle when the sensor gave none.
    virtual bool readInertial(os::Bottle& bottle);

    bool read(sig::Vector& values) override;
    bool getChannels(int* channels) override;
    bool calibrate(int channel, double value) override;

    bool read(os::ConnectionReader& connection) override;

private:
    void run() override;

    bool announced = false;
    PolyDriver subdevice;
    IGenericSensor* sensorIface = nullptr;
    IPreciselyTimed* timedIface = nullptr;
    os::Port port;
    os::PortWriterBuffer<os::Bottle> bottleWriter;
};

/// The device "sound_grabber": streams the sound of the device that "subdevice" names on the port "name" (default
/// "/sound_grabber"), as fast as the device gives it. Messages that arrive there are printed. One thread opens and
/// closes it.
class ServerSoundGrabber : public DeviceDriver, public os::Thread, public os::PortReader, public IAudioGrabberSound {
public:
    ~ServerSoundGrabber() override;

    bool open(os::Searchable& config) override;
    bool close() override;
    virtual bool hasSoundSource() { return soundIface != nullptr; }

    bool getSound(sig::Sound& sound) override;

    bool read(os::ConnectionReader& connection) override;

private:
    void run() override;

    PolyDriver subdevice;
    IAudioGrabberSound* soundIface = nullptr;
    os::Port port;
    os::PortWriterBuffer<sig::Sound> soundWriter;
};

} // namespace vorn::dev
