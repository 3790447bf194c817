/*
 * Copies the numbers of a broadcast frame into the states of the axes it concerns. A table gives
 * the width and the one or two target fields for each broadcast type, and one loop then serves all
 * of them.
 */
#include "motion/AxisState.h"

#include "motion/MotorProtocol.h"

#include <algorithm>
#include <optional>

namespace vorn::dev::motion {
namespace {

/// The fields of a broadcast, and how many bytes each value takes.
struct BroadcastLayout {
    int width;
    AxisField first;
    AxisField second = nullptr;
};

constexpr int kSecondFieldOffset = 4;

std::optional<BroadcastLayout> layoutOf(int type) {
    switch (type) {
    case POSITION_BROADCAST: return {{4, &AxisState::position}};
    case PID_BROADCAST: return {{2, &AxisState::pidOutput}};
    case FAULT_BROADCAST: return {{2, &AxisState::faultWord}};
    case CURRENT_BROADCAST: return {{2, &AxisState::current, &AxisState::positionError}};
    case SPEED_BROADCAST: return {{2, &AxisState::speed, &AxisState::acceleration}};
    default: return std::nullopt;
    }
}

} // namespace

int storeBroadcast(const Frame& frame, int firstAxis, std::span<AxisState> states) {
    // The last board may have fewer configured axes than it sends: with 3 states and first axis 2,
    // only 1 is stored. A first axis past the end gives 0.
    const int axes = std::clamp(static_cast<int>(states.size()) - firstAxis, 0, kAxesPerBoard);
    const auto layout = layoutOf(frame.type());
    // Two fields for two axes need 4 + 2 * 2 = 8 bytes, for one axis 4 + 2 = 6.
    if (!layout || frame.length < (layout->second != nullptr ? kSecondFieldOffset : 0) + axes * layout->width) {
        return 0;
    }
    for (int channel = 0; channel < axes; ++channel) {
        AxisState& state = states[firstAxis + channel];
        const int offset = channel * layout->width;
        state.*layout->first = layout->width == 4 ? frame.int32At(offset) : frame.int16At(offset);
        if (layout->second != nullptr) {
            state.*layout->second = frame.int16At(kSecondFieldOffset + offset);
        }
    }
    return axes;
}

} // namespace vorn::dev::motion
