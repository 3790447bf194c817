#pragma once

#include "motion/CanBusMotionControl.h"

#include <vorn/dev/CanBusDrivers.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/EsdCanMessage.h>
#include <vorn/dev/ImplementCanBufferFactory.h>
#include <vorn/sim/Bus.h>
#include <vorn/sim/MotorBoard.h>

#include <gmock/gmock.h>

#include <deque>
#include <set>

namespace vorn::test {

/// Five joints that are all different, on the boards 3 and 1 and one that is absent:
///
///     joint  axis  board  units per degree  zero  shift
///       0      2     1          10            5     3
///       1      0     3         -20            0     4
///       2      3     1         100           -1     1
///       3      1     3           1            0     2
///       4      4   absent        1            0     4
inline const std::string kRobot = R"(
    (device canmotioncontrol) (canbusdevice wire)
    (GENERAL (Joints 5) (AxisMap 2 0 3 1 4) (Encoder 10 -20 100 1 1) (Zeros 5 0 -1 0 0))
    (CAN (CanDeviceNum 0) (CanAddresses 3 1 130) (CanPollingInterval 1) (CanTimeout 20)
         (broadcast_pos 1) (broadcast_pid 1 0 0 0 0) (broadcast_fault 0 1 1 0 0) (broadcast_current 2)
         (broadcast_overflow 0) (broadcast_canprint 0) (broadcast_vel_acc 0 0 0 1 0))
    (PIDS (Pid0 1 2 3 4 5 6 7) (Pid1 11 12 13 14 15 16 17) (Pid3 31 32))
    (LIMITS (Currents 100 200 300 400 500) (Max 10 20 30 40 50) (Min -10 -2 3 4 5))
    (VELOCITY (Shifts 4 2 3 1 4)))";

/// Pieces of a text, each with what is to stand in its place.
using Edits = std::vector<std::pair<std::string, std::string>>;

os::Property robotWith(const Edits& edits = {}, std::string text = kRobot);

using Bytes = std::vector<std::uint8_t>;

/// Little-endian numbers.
Bytes words(std::initializer_list<int> values);
Bytes longs(std::initializer_list<int> values);
Bytes operator+(Bytes first, const Bytes& second);

/// A command to one of that robot's axes.
sim::Frame command(int axis, int code, const Bytes& data = {});

/// The far end of the CAN device "wire", whose boards have answered by the time a write returns. No reply is ever late,
/// however busy the machine. Hold the bus's lock to touch it while a driver is open.
struct InstantBus {
    InstantBus();
    ~InstantBus();

    void inject(const sim::Frames& frames);
    /// Injects, and waits until a driver's thread has taken the frames.
    void feed(const sim::Frames& frames);

    sim::Bus bus;
    std::deque<sim::Frame> inbox;
    bool failing = false;
    int writes = 0;
    os::Property options;
    std::set<unsigned> filter;
};

/// The driver on a `InstantBus` with both boards.
class MotionRig : public testing::Test {
protected:
    /// Opens it, and forgets the frames that this sends.
    void open(const Edits& edits = {}, const std::string& text = kRobot);

    template <typename Interface>
    Interface& as() {
        return *driver.view<Interface>();
    }

    InstantBus wire;
    sim::MotorBoard& board3 = wire.bus.add<sim::MotorBoard>(3);
    sim::MotorBoard& board1 = wire.bus.add<sim::MotorBoard>(1);
    dev::PolyDriver driver;
};

} // namespace vorn::test
