#pragma once

#include "motion/Frame.h"

#include <cstdint>
#include <span>

namespace vorn::dev::motion {

/// What a board has last broadcast about one axis, in the board's units.
struct AxisState {
    std::int32_t position = 0;
    std::int32_t pidOutput = 0;
    std::int32_t faultWord = 0;
    std::int32_t current = 0;
    std::int32_t positionError = 0;
    std::int32_t speed = 0;
    std::int32_t acceleration = 0;
    /// No broadcast carries it yet.
    std::int32_t torque = 0;
};

using AxisField = std::int32_t AxisState::*;

/// A factor, kept as a fraction so that whole results come out exact.
struct Scale {
    double numerator = 1;
    double denominator = 1;
};

/// Stores a broadcast's values in the states of the board whose first axis is `firstAxis`, as far as `states` has them.
/// Gives the number of axes updated: 0 when the frame has no such values, or is too short for them.
int storeBroadcast(const Frame& frame, int firstAxis, std::span<AxisState> states);

} // namespace vorn::dev::motion
