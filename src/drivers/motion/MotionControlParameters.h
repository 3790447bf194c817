#pragma once

#include "motion/AnalogSensorParameters.h"
#include "motion/BoardLayout.h"

#include <vorn/dev/Pid.h>
#include <vorn/os/Property.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorn::dev::motion {

/// The configuration of the motor-board driver, read and checked whole before anything is sent.
struct MotionControlParameters {
    /// Prints what is wrong and gives nothing when the configuration cannot be used.
    static std::optional<MotionControlParameters> read(const os::Searchable& config);

    /// The options with which to open the CAN device: the driver's own, with the device's keys laid over them.
    os::Property canDeviceOptions(const os::Searchable& config) const;

    /// How every status line begins, such as `ecan [0]`.
    std::string label() const;

    std::string canDevName;
    int networkN = 0;
    std::chrono::milliseconds polling{};
    std::chrono::milliseconds timeout{};
    int txTimeoutMs = 0;
    int rxTimeoutMs = 0;
    std::optional<int> txQueueSize;
    std::optional<int> rxQueueSize;

    BoardLayout layout;
    // By joint.
    std::vector<Pid> pids;
    std::vector<double> currentLimits;
    std::vector<double> maxAngles;
    std::vector<double> minAngles;
    // By axis.
    std::vector<int> velocityShifts;
    std::vector<int> broadcastMasks;

    std::vector<AnalogSensorParameters> sensors;
};

} // namespace vorn::dev::motion
