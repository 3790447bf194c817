// Every operation, from the user's joints and degrees to the frames and back.

#include "MotionRig.h"

#include "support/Capture.h"

#include <vorn/os/Vocab.h>

#include <cmath>

namespace vorn::test {
namespace {

using namespace dev;
using sim::Frames;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

using Joints = std::array<double, 5>;

// Calls each operation through the driver's interfaces and compares the frames on the wire, or the
// values that come back, with numbers worked out by hand. Operations opens the robot and keeps a
// pointer to each interface; sent() then pairs one call with the frames it caused. The user's
// joint j is turned into axis, board and units by the table at kRobot: units = (degrees + zero) *
// factor, where speeds and accelerations leave out the zero. Later tests silence a board, make
// writes fail or pass values that are no numbers. Joint 4 sits on a board that is absent, so its
// commands succeed without a frame and its readings are 0.
constexpr Joints kValues{1, 2, 3, 4, 5};
// Compares unequal to everything, so it serves both as a bad argument and as a mark for values
// that were not written.
const double kNan = std::nan("");

// Gives the fields consecutive numbers, so that swapped ones show. pidOf(301) has kp 301, kd 302,
// ki 303, max_int 304, offset 305, scale 306 and max_output 307.
Pid pidOf(double first) {
    Pid pid;
    for (double* field : {&pid.kp, &pid.kd, &pid.ki, &pid.max_int, &pid.offset, &pid.scale, &pid.max_output}) {
        *field = first++;
    }
    return pid;
}

std::array<double, 7> fieldsOf(const Pid& pid) {
    return {pid.kp, pid.kd, pid.ki, pid.max_int, pid.offset, pid.scale, pid.max_output};
}

/// One command to each of the axes that are present.
Frames toEachAxis(int code, const std::array<Bytes, 4>& data) {
    return {command(0, code, data[0]), command(1, code, data[1]), command(2, code, data[2]), command(3, code, data[3])};
}

// The values stand in the order of the axes 0 to 3, which are the joints 1, 3, 0 and 2.
Frames each16(int code, int a, int b, int c, int d) {
    return toEachAxis(code, {words({a}), words({b}), words({c}), words({d})});
}

Frames each32(int code, int a, int b, int c, int d) {
    return toEachAxis(code, {longs({a}), longs({b}), longs({c}), longs({d})});
}

// The opening forgets its own frames, so a test begins with an empty list.
class Operations : public MotionRig {
protected:
    void SetUp() override {
        open();
        pid = &as<IPidControl>();
        position = &as<IPositionControl>();
        velocity = &as<IVelocityControl>();
        encoders = &as<IEncoders>();
        amplifier = &as<IAmplifierControl>();
        torque = &as<ITorqueControl>();
        openLoop = &as<IOpenLoopControl>();
        mode = &as<IControlMode>();
        limits = &as<IControlLimits>();
    }

    /// The frames that a successful operation has sent.
    Frames sent(bool result) {
        // The call is made while the argument is evaluated, so its frames are already there.
        // Taking them leaves the list empty for the next call. In the tables below this works
        // because a braced list is evaluated from left to right.
        EXPECT_TRUE(result);
        return wire.bus.takeHeard();
    }

    /// Both forms of a getter give these values.
    template <typename Interface>
    static void expectReads(Interface* device, bool (Interface::*one)(int, double*), bool (Interface::*all)(double*),
                            const Joints& expected) {
        Joints values{};
        EXPECT_TRUE((device->*all)(values.data()));
        EXPECT_THAT(values, testing::Pointwise(testing::DoubleEq(), expected));
        // Otherwise a single getter that writes nothing would pass on the values left by the form
        // for all joints.
        values.fill(kNan);
        for (int j = 0; j < 5; ++j) {
            EXPECT_TRUE((device->*one)(j, &values[j]));
        }
        EXPECT_THAT(values, testing::Pointwise(testing::DoubleEq(), expected));
    }

    void silence(sim::MotorBoard& board) {
        // The driver's thread is running, so the board may be changed only under the lock.
        const auto held = wire.bus.lock();
        board.silent = true;
    }

    IPidControl* pid = nullptr;
    IPositionControl* position = nullptr;
    IVelocityControl* velocity = nullptr;
    IEncoders* encoders = nullptr;
    IAmplifierControl* amplifier = nullptr;
    ITorqueControl* torque = nullptr;
    IOpenLoopControl* openLoop = nullptr;
    IControlMode* mode = nullptr;
    IControlLimits* limits = nullptr;
};

TEST_F(Operations, OneJointCommandsReachTheirAxisInItsUnits) {
    // The rows build on each other, as speeds and accelerations are kept for later moves. Joint 1
    // has factor -20 and shift 4. Its speed of 25 sends nothing, but then goes out with the move
    // as 25 * 20 / 10 = 50. The velocity -50 gives 1000 units per second, 1 per millisecond,
    // shifted to 16. The acceleration 100'000 gives 2, which the stop sends as 2 << 4 = 32.
    const std::pair<Frames, Frames> cases[] = {
        {sent(pid->setReference(0, 1)), {command(2, 62, longs({60}))}},
        {sent(pid->setOffset(2, 300)), {command(3, 38, words({300}))}},
        {sent(pid->enablePid(1)), {command(0, 1)}},
        {sent(pid->disablePid(3)), {command(1, 2)}},
        {sent(position->setRefSpeed(1, 25)), {}},
        {sent(position->positionMove(1, -2)), {command(0, 27, longs({40}) + words({50}))}},
        {sent(velocity->velocityMove(1, -50)), {command(0, 28, words({16, 1}))}},
        {sent(position->setRefAcceleration(1, 100'000)), {command(0, 25, words({2}))}},
        {sent(position->stop(1)), {command(0, 28, words({0, 32}))}},
        {sent(velocity->setRefAcceleration(1, 150'000)), {command(0, 25, words({3}))}},
        {sent(velocity->stop(1)), {command(0, 28, words({0, 48}))}},
        {sent(encoders->setEncoder(2, 3)), {command(3, 29, longs({200}))}},
        {sent(encoders->resetEncoder(2)), {command(3, 29, longs({0}))}},
        {sent(amplifier->enableAmp(0)), {command(2, 5)}},
        {sent(amplifier->disableAmp(2)), {command(3, 6)}},
        {sent(amplifier->setMaxCurrent(1, 70'000)), {command(0, 72, longs({70'000}))}},
        {sent(limits->setLimits(1, -3, -1)), {command(0, 64, longs({20})), command(0, 66, longs({60}))}},
        {sent(as<IControlCalibration>().calibrate(0, 9)), {command(2, 4, words({9}))}},
        {sent(as<IControlCalibration2>().calibrate2(2, 0x10003, 4, 5, 600)),
         {command(3, 4, Bytes{3} + words({4, 5, 600}))}},
        {sent(torque->setRefTorque(1, 7)), {command(0, 44, longs({7}))}},
        {sent(torque->setTorquePid(2, pidOf(301))),
         {command(3, 78, words({301, 303, 302}) + Bytes{306 & 0xFF}),
          command(3, 80, words({305, 307, 304}) + Bytes{0})}},
        {sent(openLoop->setOutput(1, 8)), {command(0, 38, words({8}))}},
        {sent(mode->setPositionMode(0)), {command(2, 9, {1})}},
        {sent(mode->setTorqueMode(2)), {command(3, 9, {3})}},
        {sent(as<IControlModeRaw>().setOpenLoopModeRaw(1)), {command(1, 9, {80})}},
        {sent(position->positionMove(4, 1)), {}},
    };
    // In the row of setLimits the negative factor turns the limits round: -3 becomes 60 and -1
    // becomes 20, and the smaller number is sent first. resetEncoder sends a plain 0, without the
    // joint's zero. In the torque pid, ki goes before kd and the scale is cut to one byte, 306 to
    // 50.
    for (const auto& row : cases) {
        EXPECT_EQ(row.first, row.second) << "row " << &row - cases;
    }
}

TEST_F(Operations, AllJointCommandsGoOutInAxisOrder) {
    // In axis order, joints 1, 3, 0 and 2, these are 4, -4, -1 and -30 units per millisecond.
    // Shifted by 4, 2, 3 and 1 they are 64, -16, -8 and -60, and rounding makes the negative ones
    // -15, -7 and -59.
    const Joints speeds{-100, -200, -300, -4000, 0};
    // Times the factors and divided by a million these are 2, 4, 1 and 3 on the axes 0 to 3. The
    // stops further down send them shifted: 2 << 4 = 32, 4 << 2 = 16, 1 << 3 = 8 and 3 << 1 = 6.
    const Joints accelerations{1e5, 1e5, 3e4, 4e6, 0};
    const std::pair<Frames, Frames> cases[] = {
        {sent(pid->setReferences(kValues.data())), each32(62, -39, 4, 60, 200)},
        {sent(encoders->setEncoders(kValues.data())), each32(29, -39, 4, 60, 200)},
        {sent(encoders->resetEncoders()), each32(29, 0, 0, 0, 0)},
        {sent(torque->setRefTorques(kValues.data())), each32(44, 2, 4, 1, 3)},
        {sent(openLoop->setOutputs(kValues.data())), each16(38, 2, 4, 1, 3)},
        {sent(position->setRefSpeeds(Joints{1, 2, 3, 50, 0}.data())), {}},
        {sent(position->positionMove(kValues.data())),
         toEachAxis(27, {longs({-39}) + words({4}), longs({4}) + words({5}), longs({60}) + words({1}),
                         longs({200}) + words({30})})},
        {sent(velocity->velocityMove(speeds.data())),
         toEachAxis(28, {words({64, 1}), words({-15, 1}), words({-7, 1}), words({-59, 1})})},
        {sent(position->setRefAccelerations(accelerations.data())), each16(25, 2, 4, 1, 3)},
        {sent(velocity->setRefAccelerations(accelerations.data())), each16(25, 2, 4, 1, 3)},
        {sent(position->stop()), toEachAxis(28, {words({0, 32}), words({0, 16}), words({0, 8}), words({0, 6})})},
        {sent(velocity->stop()), toEachAxis(28, {words({0, 32}), words({0, 16}), words({0, 8}), words({0, 6})})},
        {sent(as<IControlDebug>().sendDebugCommand10()), toEachAxis(10, {})},
        {sent(as<IControlDebug>().sendDebugCommand11()), toEachAxis(11, {})},
    };
    // References show the same order and rounding: joint 1 gives 2 * -20 = -40, sent as -39, and
    // joint 0 gives (1 + 5) * 10 = 60.
    for (const auto& row : cases) {
        EXPECT_EQ(row.first, row.second) << "row " << &row - cases;
    }

    // Each move has four frames but may take only one write. Sent one by one, the joints would
    // start at different times.
    const int before = wire.writes;
    position->positionMove(kValues.data());
    velocity->velocityMove(speeds.data());
    EXPECT_EQ(wire.writes - before, 2) << "the joints of a move start together";
}

TEST_F(Operations, ValuesAreClampedAndRoundedByAddingAHalf) {
    // A half is added and the fraction cut off, so -1.7 becomes -1.2 and then -1. A value at or
    // beyond the end of the range gives that end without the half: -32768 stays as it is in 16
    // bits, but becomes -32767 in 32 bits, where it is no limit.
    const std::tuple<double, int, int> cases[] = {{1.5, 2, 2},
                                                  {1.49, 1, 1},
                                                  {-1.7, -1, -1},
                                                  {-0.9, 0, 0},
                                                  {40'000, 32767, 40'000},
                                                  {-32768, -32768, -32767},
                                                  {1e10, 32767, INT_MAX},
                                                  {-HUGE_VAL, -32768, INT_MIN}};
    for (const auto& [value, as16, as32] : cases) {
        EXPECT_THAT(sent(pid->setOffset(3, value) && torque->setRefTorque(3, value)),
                    ElementsAre(command(1, 38, words({as16})), command(1, 44, longs({as32}))));
    }
}

TEST_F(Operations, WhatTheBoardsHoldIsReadBackInTheUsersUnits) {
    // The 9 for the absent joint is accepted, but reads back as 0.
    pid->setReferences(Joints{1, -2, 3000, 100'000, 9}.data());
    expectReads(pid, &IPidControl::getReference, &IPidControl::getReferences, {1, -2, 3000, 100'000, 0});
    position->setRefSpeeds(kValues.data());
    // Reference speeds are kept in the driver and not on a board, so even the absent joint gives
    // back its 5.
    expectReads(position, &IPositionControl::getRefSpeed, &IPositionControl::getRefSpeeds, kValues);
    torque->setRefTorques(Joints{1, 2, 3, -40'000, 5}.data());
    // A torque goes out in 32 bits but comes back in 16: -40'000 is sent as -39'999, and 65'536 -
    // 39'999 = 25'537.
    expectReads(torque, &ITorqueControl::getRefTorque, &ITorqueControl::getRefTorques, {1, 2, 3, 25537, 0});

    const Joints accelerations{1e5, 1e5, 3e4, 4e6, 0};
    position->setRefAccelerations(accelerations.data());
    // Position and velocity control share one acceleration per axis, so both interfaces read what
    // only one has set.
    expectReads(position, &IPositionControl::getRefAcceleration, &IPositionControl::getRefAccelerations, accelerations);
    expectReads(velocity, &IVelocityControl::getRefAcceleration, &IVelocityControl::getRefAccelerations, accelerations);

    double min = 0;
    double max = 0;
    limits->setLimits(1, -3000, -1);
    EXPECT_TRUE(limits->getLimits(1, &min, &max));
    // The limits are turned round on the way out and again on the way back. In units they are 20
    // and 60'000, so they need more than 16 signed bits.
    EXPECT_THAT((std::array{min, max}), ElementsAre(-3000, -1));

    std::array<int, 4> counts{};
    EXPECT_TRUE(position->getAxes(&counts[0]) && velocity->getAxes(&counts[1]) && encoders->getAxes(&counts[2]) &&
                torque->getAxes(&counts[3]));
    EXPECT_THAT(counts, Each(5));
}

TEST_F(Operations, BothKindsOfPidAreReadBack) {
    // Small numbers, because the scale of a torque pid has only one byte on the wire and a larger
    // one would not come back.
    const std::array<Pid, 5> pids{pidOf(10), pidOf(20), pidOf(30), pidOf(40), Pid()};
    std::array<Pid, 5> read;
    std::array<Pid, 5> readTorque;
    EXPECT_TRUE(pid->setPids(pids.data()) && pid->getPids(read.data()));
    EXPECT_TRUE(torque->setTorquePids(pids.data()) && torque->getTorquePids(readTorque.data()));
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(fieldsOf(read[j]), fieldsOf(pids[j]));
        EXPECT_EQ(fieldsOf(readTorque[j]), fieldsOf(pids[j]));
    }

    // A board integer is one nearer to zero than a negative value.
    EXPECT_TRUE(pid->setPid(2, pidOf(-20)) && pid->getPid(2, &read[0]));
    EXPECT_TRUE(torque->setTorquePid(2, pidOf(-30)) && torque->getTorquePid(2, &read[1]));
    EXPECT_EQ(fieldsOf(read[0]), fieldsOf(pidOf(-19)));
    EXPECT_EQ(fieldsOf(read[1]), fieldsOf(pidOf(-29)));
}

TEST_F(Operations, BroadcastsAreReadInTheUsersUnits) {
    // Positions are divided by the factor, then the zero is taken off: 60 / 10 - 5 = 1 for joint 0
    // and 200 / 100 + 1 = 3 for joint 2. Frames of type 4 hold two currents and then two position
    // errors; an error is divided by the factor only, so 40 / -20 = -2 for joint 1.
    wire.feed({{0x131, longs({-40, 100'000})},
               {0x111, longs({60, 200})},
               {0x132, words({-2, 4})},
               {0x112, words({1, 3})},
               {0x133, words({0x4000, -0x8000, 0, 0})},
               {0x113, words({0x100, 0x300, 0, 0})},
               {0x134, words({20, -40, 40, -4})},
               {0x114, words({10, 30, 10, 300})},
               {0x137, words({-14, 140, 77, 77})},
               {0x117, words({7, 7, -77, 77})}});
    expectReads(encoders, &IEncoders::getEncoder, &IEncoders::getEncoders, {1, 2, 3, 100'000, 0});
    // A speed count of 7 stands for 200 units per second, which is 20 degrees for joint 0 and 2
    // for joint 2. The -14 of joint 1 is -400 units, and its negative factor makes that 20.
    expectReads(encoders, &IEncoders::getEncoderSpeed, &IEncoders::getEncoderSpeeds, {20, 20, 2, 4000, 0});
    // An acceleration count of 77 stands for 40'000 units per second squared: divided by -20 this
    // is -2000 for joint 1, and divided by 100 it is 400 for joint 2.
    expectReads(encoders, &IEncoders::getEncoderAcceleration, &IEncoders::getEncoderAccelerations,
                {-4000, -2000, 400, 40'000, 0});
    expectReads(pid, &IPidControl::getError, &IPidControl::getErrors, {1, -2, 3, -4, 0});
    expectReads(pid, &IPidControl::getOutput, &IPidControl::getOutputs, {1, -2, 3, 4, 0});
    expectReads(openLoop, &IOpenLoopControl::getOutput, &IOpenLoopControl::getOutputs, {1, -2, 3, 4, 0});
    expectReads(amplifier, &IAmplifierControl::getCurrent, &IAmplifierControl::getCurrents, {10, 20, 30, -40, 0});

    std::array<int, 5> status{};
    EXPECT_TRUE(amplifier->getAmpStatus(status.data()));
    // The status is the signed 16-bit word of each axis, reordered from axes to joints.
    EXPECT_THAT(status, ElementsAre(0x100, 0x4000, 0x300, -0x8000, 0));

    Joints torques = kValues;
    // The single form fails but still overwrites the value with 0, whereas the form for all joints
    // succeeds with zeros.
    EXPECT_FALSE(torque->getTorque(0, torques.data()));
    EXPECT_EQ(torques[0], 0);
    EXPECT_TRUE(torque->getTorques(torques.data()));
    EXPECT_THAT(torques, Each(0));
    // All these readings come from stored broadcasts; none may send a request.
    EXPECT_THAT(wire.bus.heard(), IsEmpty());
}

TEST_F(Operations, ModesAndProgressAreTheBoards) {
    // Calibration is judged apart from the mode. 80 is 0x50 and 16 is 0x10: both have a bit set
    // among bits 4 to 7 and count as not done. 0x10F has none there and counts as done, though its
    // mode is unknown.
    const std::tuple<int, const char*, bool> cases[] = {{0, "cmi", true},     {1, "cmp", true},    {2, "cmv", true},
                                                        {3, "cmt", true},     {80, "cmol", false}, {16, "cmuk", false},
                                                        {0x10F, "cmuk", true}};
    for (const auto& [boardMode, name, calibrated] : cases) {
        board1.axes[1].mode = boardMode;
        int code = 0;
        EXPECT_TRUE(mode->getControlMode(2, &code));
        EXPECT_EQ(os::Vocab::decode(code), name);
        EXPECT_EQ(as<IControlCalibration>().done(2), calibrated);
        EXPECT_EQ(as<IControlCalibration2>().done(2), calibrated);
    }

    bool done = false;
    EXPECT_TRUE(position->checkMotionDone(&done) && done);
    // One moving joint is enough to make the answer for all joints false, while joint 0 on the
    // same board is still done.
    position->positionMove(2, 10);
    EXPECT_TRUE(position->checkMotionDone(&done) && !done);
    EXPECT_TRUE(position->checkMotionDone(0, &done) && done);
    EXPECT_TRUE(position->checkMotionDone(2, &done) && !done);
}

TEST_F(Operations, AReadThatIsNotAnsweredFails) {
    // Gives the axes of board 3 references other than 0, so that the zeros expected below cannot
    // be their true values.
    pid->setReferences(kValues.data());
    silence(board1);
    Joints values = kValues;
    std::array<Pid, 5> pids;
    int code = 0;
    EXPECT_FALSE(as<IPidControlRaw>().getReferencesRaw(values.data()));
    // Board 3 did answer, but one missing reply clears the whole array.
    EXPECT_THAT(values, Each(0));
    EXPECT_FALSE(pid->getReference(0, values.data()));
    EXPECT_FALSE(pid->getPid(0, pids.data()));
    EXPECT_FALSE(pid->getPids(pids.data()));
    EXPECT_FALSE(torque->getTorquePid(0, pids.data()));
    EXPECT_FALSE(torque->getTorquePids(pids.data()));
    EXPECT_FALSE(torque->getRefTorques(values.data()));
    EXPECT_FALSE(position->getRefAccelerations(values.data()));
    EXPECT_FALSE(limits->getLimits(0, &values[0], &values[1]));
    EXPECT_FALSE(mode->getControlMode(0, &code));
    EXPECT_FALSE(as<IControlCalibration>().done(0));
    bool done = true;
    // The flag starts as true to show that a failed check sets it to false, so a caller who
    // ignores the result does not take the motion for finished.
    EXPECT_FALSE(position->checkMotionDone(&done) || done);
    done = true;
    EXPECT_FALSE(position->checkMotionDone(0, &done) || done);
    // Joint 1 is on board 3, which still answers.
    EXPECT_TRUE(pid->getPid(1, pids.data()));
}

TEST_F(Operations, AWriteThatFailsFailsTheOperation) {
    {
        // The lock protects the flag from the driver's thread, and the block releases it before
        // the operations use the bus.
        const auto held = wire.bus.lock();
        wire.failing = true;
    }
    double value = 0;
    EXPECT_FALSE(amplifier->disableAmp(0));
    EXPECT_FALSE(position->stop());
    EXPECT_FALSE(pid->setPid(0, Pid()));
    EXPECT_FALSE(torque->setTorquePids(std::array<Pid, 5>().data()));
    EXPECT_FALSE(pid->getReference(0, &value));
}

TEST_F(Operations, UnknownJointsAndValuesThatAreNoNumbersReachNoBoard) {
    double value = 0;
    // 5 is the first number past the joints, and the extremes would overflow in careless index
    // arithmetic. The raw forms are checked as well, since they can be called without the
    // conversion from joints.
    for (const int j : {-1, 5, 31, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(position->positionMove(j, 1));
        EXPECT_FALSE(amplifier->enableAmp(j));
        EXPECT_FALSE(encoders->getEncoder(j, &value));
        EXPECT_FALSE(limits->getLimits(j, &value, &value));
        EXPECT_FALSE(as<IPositionControlRaw>().positionMoveRaw(j, 1));
        EXPECT_FALSE(as<IPositionControlRaw>().setRefSpeedRaw(j, 1));
        EXPECT_FALSE(as<IPidControlRaw>().getReferenceRaw(j, &value));
        EXPECT_FALSE(as<IEncodersRaw>().getEncoderRaw(j, &value));
    }
    // A single bad value refuses the whole command: the four good joints are not sent either.
    const Joints oneBad{1, 2, kNan, 4, 5};
    Pid badPid;
    badPid.max_output = kNan;
    EXPECT_FALSE(position->positionMove(oneBad.data()));
    EXPECT_FALSE(velocity->velocityMove(0, kNan));
    EXPECT_FALSE(pid->setReferences(oneBad.data()));
    EXPECT_FALSE(pid->setPid(0, badPid));
    EXPECT_FALSE(torque->setTorquePid(0, badPid));
    EXPECT_FALSE(limits->setLimits(0, 1, kNan));
    EXPECT_FALSE(position->setRefSpeeds(oneBad.data()));
    EXPECT_FALSE(position->setRefAcceleration(2, kNan));
    EXPECT_THAT(wire.bus.heard(), IsEmpty());

    // The refused speed and acceleration were not stored. The move goes out with speed 0, and the
    // stop with the acceleration 1 that an axis has before one is set; the position is (1 - 1) *
    // 100 = 0.
    EXPECT_THAT(sent(position->positionMove(2, 1) && position->stop(2)),
                ElementsAre(command(3, 27, longs({0}) + words({0})), command(3, 28, words({0, 1}))));
}

TEST_F(Operations, ThoseNotImplementedSaySoAndFail) {
    Joints v{};
    double* const p = v.data();
    const std::string printed = stderrOf([&] {
        // The calls are made in the order of the list, and the printed lines are compared as one
        // text, so a new entry needs its message at the same place below.
        const bool results[] = {pid->setErrorLimit(0, 1),
                                pid->setErrorLimits(p),
                                pid->getErrorLimit(0, p),
                                pid->getErrorLimits(p),
                                pid->resetPid(0),
                                position->setPositionMode(),
                                position->positionRelative(0, 1),
                                position->positionRelative(p),
                                velocity->setVelocityMode(),
                                torque->setTorqueMode(),
                                torque->setTorqueErrorLimit(0, 1),
                                torque->setTorqueErrorLimits(p),
                                torque->getTorqueError(0, p),
                                torque->getTorqueErrors(p),
                                torque->getTorqueErrorLimit(0, p),
                                torque->getTorqueErrorLimits(p),
                                torque->resetTorquePid(0),
                                torque->disableTorquePid(0),
                                torque->enableTorquePid(0),
                                torque->setTorqueOffset(0, 1),
                                mode->setOpenLoopMode(0),
                                openLoop->setOpenLoopMode(0),
                                torque->getTorquePidOutput(0, p),
                                torque->getTorquePidOutputs(p),
                                mode->setVelocityMode(0)};
        EXPECT_THAT(results, Each(false));
    });
    // The names are compared letter for letter with what is printed. The last three calls use
    // another wording and are added after the loop.
    std::istringstream names(
        "setErrorLimit setErrorLimits getErrorLimit getErrorLimits resetPid setPositionMode positionRelative "
        "positionRelative setVelocityModeRaw setTorqueModeRaw setTorqueErrorLimit setTorqueErrorLimits getErrorRaw "
        "getErrorsRaw getTorqueErrorLimit getTorqueErrorLimits resetTorquePid isableTorquePidRaw enableTorquePidRaw "
        "setTorqueOffsetRaw setOpenLoopMode setOpenLoopMode");
    std::string expected;
    for (std::string name; names >> name;) {
        expected += name + " not yet implemented for CanBusMotionControl\n";
    }
    EXPECT_THAT(printed, testing::HasSubstr(expected + "getTorquePidOutputRaw(): not yet implemented\n"
                                                       "getTorquePidOutputsRaw(): not yet implemented\n"
                                                       "setVelocityModeRaw(): not yet implemented\n"));
    EXPECT_THAT(wire.bus.heard(), IsEmpty());
}

TEST_F(MotionRig, TheLastOfThirtyTwoAxesIsOnlyReachedWithTheOthers) {
    std::string axes;
    for (int axis = 0; axis < 32; ++axis) {
        // The same list, 0 to 31, serves as axis map, factors, zeros, addresses and limits. Axis n
        // therefore has factor n, and the axes 30 and 31 share the board with address 15.
        axes += ' ' + std::to_string(axis);
    }
    // The broadcast lists for five joints would no longer fit 32, so each becomes one value for
    // all.
    open({{"Joints 5", "Joints 32"},
          {" 2 0 3 1 4", axes},
          {" 10 -20 100 1 1", axes},
          {" 5 0 -1 0 0", axes},
          {" 3 1 130", axes},
          {" 1 0 0 0 0", " 0"},
          {" 0 1 1 0 0", " 0"},
          {" 0 0 0 1 0", " 0"},
          {" 100 200 300 400 500", axes},
          {" 10 20 30 40 50", axes},
          {" -10 -2 3 4 5", axes},
          {"VELOCITY", "UNUSED"}});
    EXPECT_TRUE(as<IAmplifierControl>().enableAmp(30));
    // enableAmp() for axis 31 alone is refused without a frame, although its neighbour on the same
    // board is accepted.
    EXPECT_FALSE(as<IAmplifierControl>().enableAmp(31));
    EXPECT_THAT(wire.bus.takeHeard(), ElementsAre(sim::Frame{0x00F, {5}}));
    EXPECT_TRUE(as<IPositionControl>().stop());
    // The stop for all joints does reach axis 31: 0x80 marks the second axis of board 15, and the
    // last word is the acceleration 1.
    EXPECT_EQ(wire.bus.heard().back(), (sim::Frame{0x00F, {0x80 + 28, 0, 0, 1, 0}}));

    wire.feed({{0x1F1, longs({0, 77})}});
    double value = 0;
    // The broadcast of axis 31 is stored and can be read. The raw form gives the 77 as sent,
    // untouched by the factor 31.
    EXPECT_TRUE(as<IEncodersRaw>().getEncoderRaw(31, &value));
    EXPECT_EQ(value, 77);
}

} // namespace
} // namespace vorn::test
