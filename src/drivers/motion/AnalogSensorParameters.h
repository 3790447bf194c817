#pragma once

#include "motion/Frame.h"

#include <vorn/os/Bottle.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::dev::motion {

/// The configuration of one analog sensor board.
struct AnalogSensorParameters {
    /// Reads the group "ANALOG-<id>". Prints what is wrong and gives nothing when it cannot be used.
    static std::optional<AnalogSensorParameters> read(const std::string& id, const os::Bottle& group);

    std::string deviceId;
    int boardId = 0;
    /// Bits per value. With anything but 8 or 16 the sensor stays unopened.
    int format = 0;
    int channels = 0;
    bool useCalibration = false;
    std::optional<Frame> initMessage;
    std::optional<Frame> speedMessage;
    std::optional<Frame> closeMessage;
    /// On keys that leave the sensor unopened or on address 0, which it survives; printed when it starts.
    std::vector<std::string> warnings;
};

} // namespace vorn::dev::motion
