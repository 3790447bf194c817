#pragma once

#include "motion/MotorProtocol.h"

#include <vorn/os/Bottle.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::dev::motion {

/// Which boards are on a bus, and how their axes make up the joints. The `set` functions refuse what cannot work, with
/// a line on standard output that names the key.
struct BoardLayout {
    int joints = 0;
    /// By board. A board that the configuration does not list has address 0.
    std::array<std::uint8_t, kMaxBoards> addresses{};
    // By joint.
    std::vector<int> axisMap;
    std::vector<double> angleToEncoder;
    std::vector<double> zeros;

    /// Comes first.
    bool setJoints(int count);
    // Each takes a key's group.
    bool setAddresses(const os::Bottle& group);
    bool setAxisMap(const os::Bottle& group);

    /// One value for each joint from a key's group. Missing ones are 0.
    std::vector<double> valuesOf(const os::Bottle& group) const;

    template <typename Adaptor>
    void initialize(Adaptor& adaptor) const {
        adaptor.initialize(joints, axisMap.data(), angleToEncoder.data(), zeros.data());
    }

    int addressOf(int axis) const { return addresses[axis / kAxesPerBoard]; }
    bool isPresent(int axis) const { return (addressOf(axis) & kAbsentBoard) == 0; }
    /// The first axis of the board with that address, which may lie beyond the configured ones.
    std::optional<int> firstAxisOf(int address) const;
};

} // namespace vorn::dev::motion
