/*
 * Builds the payload of a motor-board message: the constructor puts the code in byte 0 and each
 * add call appends an integer, lowest byte first. The order of the calls is thus the layout on the
 * wire. addressedTo gives a copy with an identifier, so one Command can go to several addresses.
 */
#include "motion/Command.h"

#include <vorn/os/impl/Numbers.h>

#include <cmath>
#include <limits>

namespace vorn::dev::motion {

Command::Command(int axis, CommandCode code) : axis(axis) {
    frame.data[frame.length++] = axis % kAxesPerBoard == 0 ? code : code + kSecondAxis;
}

template <typename Integer>
Command& Command::add(double value, int bytes) {
    constexpr Integer kLowest = std::numeric_limits<Integer>::min();
    // One NaN marks the command invalid for good; the bytes are still appended.
    valid = valid && !std::isnan(value);
    const Integer rounded = value <= kLowest ? kLowest : os::impl::saturate<Integer>(value + 0.5);
    for (int i = 0; i < bytes; ++i) {
        frame.data[frame.length++] = static_cast<std::uint8_t>(rounded >> (8 * i));
    }
    return *this;
}

// Clamped as 16 bits, so that a byte such as 200 isn't cut to 127.
Command& Command::add8(double value) { return add<std::int16_t>(value, 1); }
Command& Command::add16(double value) { return add<std::int16_t>(value, 2); }
Command& Command::add32(double value) { return add<std::int32_t>(value, 4); }

Frame Command::addressedTo(int address) const {
    Frame addressed = frame;
    addressed.id = canIdentifier(CAN_CLASS_MOTOR, kCanComputerAddress, address);
    return addressed;
}

} // namespace vorn::dev::motion
