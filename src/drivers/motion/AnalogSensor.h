#pragma once

#include "motion/AnalogSensorParameters.h"

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IAnalogSensor.h>
#include <vorn/os/Clock.h>

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::dev::motion {

class CanBusResources;

/// An analog sensor board on the motor boards' bus. The motor-board driver owns it and feeds it the frames it reads.
///
/// Any thread may use it as an `IAnalogSensor`. `start` and `stop` are called while the driver's thread is not running.
class AnalogSensor : public IAnalogSensor, public DeviceDriver {
public:
    /// How often `read` has met each bad status.
    struct Counters {
        unsigned saturations = 0;
        unsigned errors = 0;
        unsigned timeouts = 0;
    };

    explicit AnalogSensor(AnalogSensorParameters parameters);

    const std::string& getDeviceId() const { return parameters.deviceId; }

    /// Asks a calibrated board for its full scales, and sets the board sending.
    void start(CanBusResources& bus, os::Clock& clock);
    void stop(CanBusResources& bus) const;

    /// Takes the frames of one cycle. Gives false when the board's last frame among them was of an unknown type.
    bool handleFrames(std::span<const Frame> frames, os::Clock::TimePoint now);

    /// Gives the counters and starts them afresh.
    Counters takeCounters();

    /// Leaves `out` alone unless the status is ok.
    int read(sig::Vector& out) override;
    int getState(int channel) override;
    int getChannels() override { return static_cast<int>(values.size()); }
    bool calibrateChannel(int /*channel*/, double /*value*/) { return true; }

private:
    bool isOpen() const { return parameters.format == 8 || parameters.format == 16; }
    bool isScaled() const { return parameters.format == 16 && parameters.useCalibration; }

    void queryFullScale(int channel, CanBusResources& bus, os::Clock& clock);
    bool isCutShort(const Frame& frame) const;
    bool decode8(const Frame& frame);
    bool decode16(const Frame& frame);

    const AnalogSensorParameters parameters;
    std::vector<double> fullScale;

    std::mutex mutex;
    std::vector<double> values;
    int status = STATUS_OK;
    std::optional<os::Clock::TimePoint> timeStamp;
    Counters counters;
};

} // namespace vorn::dev::motion
