/*
 * Turns one sensor's configuration group into a set of parameters. The plain numbers are converted
 * first, then warnings are collected for settings the sensor can live with, and last the three
 * optional messages are parsed. Only a negative channel count or an overlong message prints a line
 * and gives no result; the warnings travel inside the result instead.
 */
#include "motion/AnalogSensorParameters.h"

#include <vorn/os/impl/Text.h>

#include <cstdio>

namespace vorn::dev::motion {
namespace {

/// Reads an identifier and data bytes, which follow the key either in parentheses or bare.
bool readMessage(const std::string& id, const os::Bottle& group, const char* key, std::optional<Frame>& message) {
    const os::Value& first = group.find(key);
    const os::Bottle list = first.isList() ? *first.asList() : group.findGroup(key).tail();
    // A key that is absent or has an empty list is no error: the message just stays without a
    // value.
    if (list.size() == 0) {
        return true;
    }
    // The first element is the identifier, so a list of 4 elements carries 3 data bytes.
    const int length = list.size() - 1;
    // This must come before the copy below, which writes to the frame without a bounds check of
    // its own.
    if (length > Frame::kCapacity) {
        std::printf("%s of ANALOG-%s must have at most %d data bytes, not %d\n", key, id.c_str(), Frame::kCapacity,
                    length);
        return false;
    }
    message = Frame{.id = static_cast<unsigned>(list.get(0).asInt()), .length = length};
    for (int i = 0; i < length; ++i) {
        // The cast keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
        message->data[i] = static_cast<std::uint8_t>(list.get(i + 1).asInt());
    }
    return true;
}

/// Names the keys that leave the sensor unopened, or listening to address 0: it survives them, but they are seldom
/// meant.
std::vector<std::string> warningsOf(const std::string& id, const os::Bottle& group) {
    std::vector<std::string> warnings;
    const auto warn = [&](const char* key, const std::string& what, const char* consequence) {
        warnings.push_back(os::impl::concat("Warning: ", key, " of ANALOG-", id, " is ", what, ", so ", consequence));
    };
    const os::Value& format = group.find("Format");
    if (format.isNull()) {
        warn("Format", "missing", "the sensor stays unopened");
    } else if (format.asInt() != 8 && format.asInt() != 16) {
        warn("Format", format.toString() + ", not 8 or 16", "the sensor stays unopened");
    }
    const os::Value& address = group.find("CanAddress");
    if (address.isNull()) {
        warn("CanAddress", "missing", "the sensor takes the readings of address 0");
    } else if (!address.isInt()) {
        warn("CanAddress", address.toString() + ", not a number", "the sensor takes the readings of address 0");
    }
    return warnings;
}

} // namespace

std::optional<AnalogSensorParameters> AnalogSensorParameters::read(const std::string& id, const os::Bottle& group) {
    AnalogSensorParameters sensor;
    sensor.deviceId = id;
    // The mask keeps the low byte: 257 becomes address 1.
    sensor.boardId = group.find("CanAddress").asInt() & 0xFF;
    sensor.format = group.find("Format").asInt();
    sensor.channels = group.find("Channels").asInt();
    sensor.useCalibration = group.find("UseCalibration").asInt() == 1;
    sensor.warnings = warningsOf(id, group);
    if (sensor.channels < 0) {
        std::printf("Channels of ANALOG-%s must not be negative\n", id.c_str());
        return std::nullopt;
    }
    // The first message that fails ends the reading, so later ones are not checked.
    if (!readMessage(id, group, "InitMessage", sensor.initMessage) ||
        !readMessage(id, group, "SpeedMessage", sensor.speedMessage) ||
        !readMessage(id, group, "CloseMessage", sensor.closeMessage)) {
        return std::nullopt;
    }
    return sensor;
}

} // namespace vorn::dev::motion
