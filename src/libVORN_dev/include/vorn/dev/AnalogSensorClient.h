#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/DriverCreator.h>
#include <vorn/dev/IAnalogSensor.h>
#include <vorn/dev/IPreciselyTimed.h>
#include <vorn/dev/impl/ArrivalStatistics.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Stamp.h>
#include <vorn/sig/Vector.h>

#include <mutex>

namespace vorn::dev {

/// Keeps the last reading that arrives on an analog sensor's input port, and how regularly they come.
class InputPortProcessor : public os::BufferedPort<sig::Vector> {
public:
    /// Readings further apart than this count as a timeout.
    static constexpr double kTimeout = 0.1;

    InputPortProcessor();
    ~InputPortProcessor() override { disableCallback(); }

    using os::BufferedPort<sig::Vector>::onRead;
    void onRead(sig::Vector& values) override;

    /// The state; with a reading, it and its stamp too.
    int readLast(sig::Vector& values, os::Stamp& stamp);
    int getChannels();

private:
    /// A gap since the last reading turns a good state into a timeout.
    int currentState() const;

    std::mutex dataMutex;
    sig::Vector lastVector;
    os::Stamp lastStamp;
    int state = IAnalogSensor::STATUS_ERROR;
    impl::ArrivalStatistics arrivals;
};

/// The device "analogsensorclient": the readings that another process streams as vectors from the port "remote", on
/// the local port "local". Any thread may read it.
class AnalogSensorClient : public DeviceDriver, public IPreciselyTimed, public IAnalogSensor {
public:
    bool open(os::Searchable& config) override;
    bool close() override;

    /// 0 while readings come less than 100 ms apart, 3 when they do not, 1 before the first.
    int read(sig::Vector& values) override;
    int getState(int /*channel*/) override { return STATUS_OK; }
    int getChannels() override;
    /// The stamp of the reading that `read` gave last.
    os::Stamp getLastInputStamp() override;

private:
    InputPortProcessor processor;
    os::ConstString localName;
    os::ConstString remoteName;
    std::mutex stampMutex;
    os::Stamp lastStamp;
};

/// The factory entry of "analogsensorclient".
DriverCreator* createAnalogSensorClientCreator();

} // namespace vorn::dev
