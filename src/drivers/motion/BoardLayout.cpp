/*
 * Checks and stores how boards and joints are arranged, and finds a board's axes from its address.
 * The joint count must be set before the axis map or any list of joint values is read, because it
 * gives their length.
 */
#include "motion/BoardLayout.h"

#include <vorn/dev/ControlBoardHelper.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev::motion {

bool BoardLayout::setJoints(int count) {
    if (count < 1 || count > kMaxAxes) {
        std::printf("Joints must be from 1 to %d, not %d\n", kMaxAxes, count);
        return false;
    }
    joints = count;
    return true;
}

bool BoardLayout::setAddresses(const os::Bottle& group) {
    for (int board = 0; board < kMaxBoards; ++board) {
        // Element 0 of a group is the key itself, so the values start at 1.
        const int address = group.get(board + 1).asInt();
        // A value with bit 7 set passes whatever its other bits are, which keeps an absent board's
        // place in the list.
        if ((address < 0 || address > kMaxAddress) && (address & kAbsentBoard) == 0) {
            std::printf("CanAddresses must be from 0 to %d, or have bit 7 set for an absent board, not %d\n",
                        kMaxAddress, address);
            return false;
        }
        addresses[board] = static_cast<std::uint8_t>(address);
    }
    return true;
}

bool BoardLayout::setAxisMap(const os::Bottle& group) {
    axisMap.resize(joints);
    for (int j = 0; j < joints; ++j) {
        axisMap[j] = group.get(j + 1).asInt();
    }
    if (!ControlBoardHelper::isPermutation(axisMap)) {
        std::printf("AxisMap must name each axis from 0 to %d once\n", joints - 1);
        return false;
    }
    return true;
}

std::vector<double> BoardLayout::valuesOf(const os::Bottle& group) const {
    std::vector<double> values(joints);
    for (int j = 0; j < joints; ++j) {
        values[j] = group.get(j + 1).asDouble();
    }
    return values;
}

std::optional<int> BoardLayout::firstAxisOf(int address) const {
    // If several boards share an address, the first one is found. A match at index 2 gives axis 4,
    // with two axes to a board.
    const auto* const found = std::ranges::find(addresses, address);
    if (found == addresses.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - addresses.begin()) * kAxesPerBoard;
}

} // namespace vorn::dev::motion
