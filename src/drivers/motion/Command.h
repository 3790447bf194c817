#pragma once

#include "motion/Frame.h"
#include "motion/MotorProtocol.h"

#include <cstdint>

namespace vorn::dev::motion {

/// A command to one axis, built field by field: `Command(axis, POSITION_MOVE).add32(target).add16(speed)`.
/// Values are clamped to their field, and rounded by adding a half and truncating toward zero.
class Command {
public:
    Command(int axis, CommandCode code);

    /// Adds the low byte of the 16-bit value.
    Command& add8(double value);
    Command& add16(double value);
    Command& add32(double value);

    int getAxis() const { return axis; }
    /// False when one of the values was not a number. Such a command must not be sent.
    bool isValid() const { return valid; }
    Frame addressedTo(int address) const;

private:
    template <typename Integer>
    Command& add(double value, int bytes);

    int axis;
    Frame frame;
    bool valid = true;
};

} // namespace vorn::dev::motion
