#include "motion/MotionControlParameters.h"

#include <vorn/os/impl/Text.h>

#include <array>
#include <cstdio>

namespace vorn::dev::motion {
namespace {

using os::Bottle;
using os::Value;
using os::impl::concat;

constexpr int kDefaultVelocityShift = 4;
constexpr int kMaxVelocityShift = 30;

/// In the order of their bits in the mask.
constexpr std::array kBroadcastKeys{"broadcast_pos",      "broadcast_pid",      "broadcast_fault",  "broadcast_current",
                                    "broadcast_overflow", "broadcast_canprint", "broadcast_vel_acc"};

/// Reads the groups one after another. A step that fails has said why.
class Reader {
public:
    Reader(const os::Searchable& config, MotionControlParameters& result)
        : config(config), result(result), layout(result.layout) {}

    bool read() {
        if (!config.check("GENERAL", "section for general motor control parameters")) {
            std::fputs("Cannot understand configuration parameters\n", stderr);
            return false;
        }
        const Bottle& general = config.findGroup("GENERAL");
        if (!layout.setJoints(general.check("Joints", Value(1), "Number of degrees of freedom").asInt())) {
            return false;
        }
        const Bottle& can = config.findGroup("CAN");
        if (!readBus(can) || !readGeometry(general)) {
            return false;
        }
        readPids(config.findGroup("PIDS", "PID parameters"));
        if (!readLimits(config.findGroup("LIMITS")) || !readShifts() || !readBroadcasts(can)) {
            return false;
        }
        result.canDevName = config.find("canbusdevice").toString();
        return readSensors(can.findGroup("analog"));
    }

private:
    bool readBus(const Bottle& can) {
        const auto number = [&can](const char* key, int fallback, const char* comment) {
            return can.check(key, Value(fallback), comment).asInt();
        };
        const auto queueSize = [&number](const char* key) {
            const int size = number(key, -1, nullptr);
            return size == -1 ? std::nullopt : std::optional(size);
        };
        result.networkN = can.check("CanForcedDeviceNum") ? can.find("CanForcedDeviceNum").asInt()
                                                          : number("CanDeviceNum", -1, "numeric identifier of device");
        if (result.networkN < 0) {
            std::fputs("Error: can network id not valid, skipping device\n", stderr);
            return false;
        }
        // Looked up for the option monitor alone: on the bus the computer is always address 0.
        number("CanMyAddress", 0, "numeric identifier of my address");
        result.polling = std::chrono::milliseconds(number("CanPollingInterval", 20, "polling period"));
        if (result.polling.count() < 0) {
            std::puts("CanPollingInterval must not be negative");
            return false;
        }
        result.timeout = std::chrono::milliseconds(number("CanTimeout", 20, "timeout period"));
        result.txTimeoutMs = number("CanTxTimeout", 20, "tx timeout");
        result.rxTimeoutMs = number("CanRxTimeout", 20, "rx timeout");
        result.txQueueSize = queueSize("CanTxQueueSize");
        result.rxQueueSize = queueSize("CanRxQueueSize");
        return layout.setAddresses(can.findGroup("CanAddresses", "a list of numeric identifiers"));
    }

    bool readGeometry(const Bottle& general) {
        const Bottle& axisMap = general.findGroup("AxisMap", "a list of reordered indices for the axes");
        return isComplete(axisMap, "AxisMap does") && layout.setAxisMap(axisMap) &&
               readList(general, "Encoder", "a list of scales for the encoders", layout.angleToEncoder) &&
               readList(general, "Zeros", "a list of offsets for the zero point", layout.zeros);
    }

    void readPids(const Bottle& pids) {
        constexpr std::array kOrder{&Pid::kp,         &Pid::kd,    &Pid::ki,    &Pid::max_int,
                                    &Pid::max_output, &Pid::scale, &Pid::offset};
        for (int j = 0; j < layout.joints; ++j) {
            const Bottle& values = pids.findGroup(concat("Pid", j));
            Pid& pid = result.pids.emplace_back();
            int index = 0;
            for (const auto field : kOrder) {
                pid.*field = values.get(++index).asDouble();
            }
        }
    }

    bool readLimits(const Bottle& limits) {
        return readList(limits, "Currents", "a list of current limits", result.currentLimits) &&
               readList(limits, "Max", "a list of maximum angles (in degrees)", result.maxAngles) &&
               readList(limits, "Min", "a list of minimum angles (in degrees)", result.minAngles);
    }

    bool readShifts() {
        if (!config.check("VELOCITY")) {
            std::puts("A suitable value for velocity shifts was not found. Using default ");
            result.velocityShifts.assign(layout.joints, kDefaultVelocityShift);
            return true;
        }
        const Bottle& shifts =
            config.findGroup("VELOCITY").findGroup("Shifts", "a list of shifts to be used in the vmo control");
        if (!isComplete(shifts, "Velocity shifts do")) {
            return false;
        }
        for (int axis = 0; axis < layout.joints; ++axis) {
            const int shift = shifts.get(axis + 1).asInt();
            if (shift < 0 || shift > kMaxVelocityShift) {
                std::printf("Shifts must be from 0 to %d, not %d\n", kMaxVelocityShift, shift);
                return false;
            }
            result.velocityShifts.push_back(shift);
        }
        return true;
    }

    bool readBroadcasts(const Bottle& can) {
        result.broadcastMasks.resize(layout.joints);
        int bit = 1;
        for (const char* key : kBroadcastKeys) {
            const Bottle& flags = can.findGroup(key);
            const bool oneForAll = flags.size() == 2;
            if (!oneForAll && flags.size() != layout.joints + 1) {
                std::fputs("Invalid configuration file, check broadcast_* parameters\n", stderr);
                std::fprintf(stderr, "%s %s: it needs %s\n", key, describeCount(flags).c_str(), neededFlags().c_str());
                return false;
            }
            for (int j = 0; j < layout.joints; ++j) {
                if (flags.get(oneForAll ? 1 : j + 1).asInt() == 1) {
                    result.broadcastMasks[layout.axisMap[j]] |= bit;
                }
            }
            bit <<= 1;
        }
        return true;
    }

    bool readSensors(const Bottle& ids) {
        for (int i = 1; i < ids.size(); ++i) {
            const std::string id = ids.get(i).toString();
            const Bottle& group = config.findGroup("ANALOG-" + id);
            if (group.size() == 0) {
                continue;
            }
            auto sensor = AnalogSensorParameters::read(id, group);
            if (!sensor) {
                return false;
            }
            result.sensors.push_back(std::move(*sensor));
        }
        return true;
    }

    /// How many values follow the key of a list, in words.
    static std::string describeCount(const Bottle& flags) {
        if (flags.size() == 0) {
            return "is missing";
        }
        return flags.size() == 1 ? "has no value" : concat("has ", flags.size() - 1, " values");
    }

    std::string neededFlags() const {
        return layout.joints == 1 ? "1 value" : concat("1 value for all joints, or ", layout.joints, ", one for each");
    }

    bool isComplete(const Bottle& list, std::string_view subject) const {
        if (list.size() != layout.joints + 1) {
            std::puts(concat(subject, " not have the right number of entries").c_str());
            return false;
        }
        return true;
    }

    bool readList(const Bottle& group, const char* key, const char* comment, std::vector<double>& values) const {
        const Bottle& list = group.findGroup(key, comment);
        values = layout.valuesOf(list);
        return isComplete(list, concat(key, " does"));
    }

    const os::Searchable& config;
    MotionControlParameters& result;
    BoardLayout& layout;
};

} // namespace

std::optional<MotionControlParameters> MotionControlParameters::read(const os::Searchable& config) {
    MotionControlParameters parameters;
    if (!Reader(config, parameters).read()) {
        return std::nullopt;
    }
    return parameters;
}

os::Property MotionControlParameters::canDeviceOptions(const os::Searchable& config) const {
    os::Property options;
    options.fromSearchable(config);
    options.remove("subdevice");
    options.put("device", canDevName);
    options.put("CanDeviceNum", Value(networkN));
    options.put("CanTxTimeout", Value(txTimeoutMs));
    options.put("CanRxTimeout", Value(rxTimeoutMs));
    if (txQueueSize) {
        options.put("CanTxQueue", Value(*txQueueSize));
    }
    if (rxQueueSize) {
        options.put("CanRxQueue", Value(*rxQueueSize));
    }
    return options;
}

std::string MotionControlParameters::label() const { return concat(canDevName, " [", networkN, "]"); }

} // namespace vorn::dev::motion
