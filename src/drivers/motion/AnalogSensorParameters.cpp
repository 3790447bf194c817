#include "motion/AnalogSensorParameters.h"

#include <cstdio>

namespace vorn::dev::motion {
namespace {

/// Reads an identifier and data bytes, which follow the key either in parentheses or bare.
bool readMessage(const std::string& id, const os::Bottle& group, const char* key, std::optional<Frame>& message) {
    const os::Value& first = group.find(key);
    const os::Bottle list = first.isList() ? *first.asList() : group.findGroup(key).tail();
    if (list.size() == 0) {
        return true;
    }
    const int length = list.size() - 1;
    if (length > Frame::kCapacity) {
        std::printf("%s of ANALOG-%s must have at most %d data bytes, not %d\n", key, id.c_str(), Frame::kCapacity,
                    length);
        return false;
    }
    message = Frame{.id = static_cast<unsigned>(list.get(0).asInt()), .length = length};
    for (int i = 0; i < length; ++i) {
        message->data[i] = static_cast<std::uint8_t>(list.get(i + 1).asInt());
    }
    return true;
}

} // namespace

std::optional<AnalogSensorParameters> AnalogSensorParameters::read(const std::string& id, const os::Bottle& group) {
    AnalogSensorParameters sensor;
    sensor.deviceId = id;
    sensor.boardId = group.find("CanAddress").asInt() & 0xFF;
    sensor.format = group.find("Format").asInt();
    sensor.channels = group.find("Channels").asInt();
    sensor.useCalibration = group.find("UseCalibration").asInt() == 1;
    if (sensor.channels < 0) {
        std::printf("Channels of ANALOG-%s must not be negative\n", id.c_str());
        return std::nullopt;
    }
    if (!readMessage(id, group, "InitMessage", sensor.initMessage) ||
        !readMessage(id, group, "SpeedMessage", sensor.speedMessage) ||
        !readMessage(id, group, "CloseMessage", sensor.closeMessage)) {
        return std::nullopt;
    }
    return sensor;
}

} // namespace vorn::dev::motion
