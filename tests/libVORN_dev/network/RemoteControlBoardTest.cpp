// The remote control board's operations, as they reach a served board through a real name server.

#include "Options.h"
#include "RecordingBoard.h"

#include "support/RunningNameServer.h"
#include "support/Waiting.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/RemoteControlBoard.h>
#include <vorn/os/Property.h>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn::test {
namespace {

using namespace dev;
using testing::ElementsAre;
using testing::IsEmpty;

// Serves a recording board as /robot and connects a remote control board to it, so that a test can
// call the remote side and read in the journal what arrived. Each test gets a new name server,
// server and client.
class RemoteControlBoardTest : public testing::Test {
protected:
    RemoteControlBoardTest() {
        if (Drivers::get().find("recording_board") == nullptr) {
            Drivers::get().add(
                new DriverCreatorOf<RecordingBoard>("recording_board", "controlboard", "RecordingBoard"));
        }
        // The server is opened before the client, because a client does not open when nothing
        // answers to its remote name.
        os::Property server = config("(device controlboard) (subdevice recording_board) (name /robot)");
        EXPECT_TRUE(serverDriver->open(server));
        // Valid only after the open above, which is when the board leaves its address.
        board = RecordingBoard::last();
        os::Property client = config("(device remote_controlboard) (remote /robot) (local /client) (carrier tcp)");
        // A constructor cannot hold a fatal assertion, so a failure here does not end the test.
        // That is why each test first makes sure that the remote board is not null.
        EXPECT_TRUE(clientDriver.open(client));
        remote = clientDriver.view<RemoteControlBoard>();
    }

    // Copies the lines that were added after an earlier count. That count must come from this same
    // journal and not exceed its present length. The lines are copied once so that both iterators
    // belong to one vector.
    std::vector<std::string> callsSince(std::size_t first) const {
        const std::vector<std::string> lines = board->calls.lines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
    }

    // Members are destroyed in reverse order: first the client, then the server, and the name
    // server last, so both can still reach it while they close.
    RunningNameServer nameServer;
    // Optional, so that a test can take the server away while the client goes on. It starts with
    // an empty driver that the constructor then opens.
    std::optional<PolyDriver> serverDriver{std::in_place};
    // Belongs to the served device, not to the fixture, so it must not be used once the server has
    // been reset.
    RecordingBoard* board = nullptr;
    PolyDriver clientDriver;
    RemoteControlBoard* remote = nullptr;
    double value = 0;
    double values[RecordingBoard::kAxes] = {};
    const double targets[RecordingBoard::kAxes] = {1, 2, 3, 4};
    Pid pid;
    // Only the first and last records have values of their own, since these are the two that the
    // board notes.
    Pid pids[RecordingBoard::kAxes] = {{1, 2, 3, 4, 5, 6, 7}, {}, {}, {11, 12, 13, 14, 15, 16, 17}};
    bool flag = false;
};

// Pairs the line expected in the journal with the call that should cause it. The function returns
// true only if the call succeeded and any value it checks is the one the board gives.
struct Operation {
    const char* call;
    std::function<bool()> operation;
};

TEST_F(RemoteControlBoardTest, EveryOperationReachesItsCallWithItsValues) {
    ASSERT_NE(remote, nullptr);
    RemoteControlBoard& r = *remote;
    double min = 0;
    double max = 0;
    int status[RecordingBoard::kAxes] = {};
    os::ConstString name;
    // The entries share the fixture's variables, so their order counts: setPids must come before
    // getPids, which overwrites the records it sends. The getters look at different axes of the
    // list, so a value in the wrong place is noticed.
    const Operation table[] = {
        {"setPid(2 [1 2 3 4 5 6 7])",
         [&] {
             return r.setPid(2, {1, 2, 3, 4, 5, 6, 7});
         }},
        {"setPids([1 2 3 4 5 6 7] [11 12 13 14 15 16 17])", [&] { return r.setPids(pids); }},
        {"setReference(1 2.5)", [&] { return r.setReference(1, 2.5); }},
        {"setReferences(1 2 3 4)", [&] { return r.setReferences(targets); }},
        {"setErrorLimit(1 2.5)", [&] { return r.setErrorLimit(1, 2.5); }},
        {"setErrorLimits(1 2 3 4)", [&] { return r.setErrorLimits(targets); }},
        {"getError(2)", [&] { return r.getError(2, &value) && value == 2.25; }},
        {"getErrors()", [&] { return r.getErrors(values) && values[3] == 3.25; }},
        {"getOutput(2)", [&] { return r.getOutput(2, &value) && value == 2.25; }},
        {"getOutputs()", [&] { return r.getOutputs(values) && values[1] == 1.25; }},
        {"getPid(1)", [&] { return r.getPid(1, &pid) && pid == Pid{1, 2, 3, 4, 5, 6, 7}; }},
        {"getPids()", [&] { return r.getPids(pids) && pids[3] == Pid{1, 2, 3, 4, 5, 6, 3}; }},
        {"getReference(2)", [&] { return r.getReference(2, &value) && value == 2.25; }},
        {"getReferences()", [&] { return r.getReferences(values) && values[0] == 0.25; }},
        {"getErrorLimit(2)", [&] { return r.getErrorLimit(2, &value) && value == 2.25; }},
        {"getErrorLimits()", [&] { return r.getErrorLimits(values) && values[2] == 2.25; }},
        {"resetPid(3)", [&] { return r.resetPid(3); }},
        {"disablePid(3)", [&] { return r.disablePid(3); }},
        {"enablePid(3)", [&] { return r.enablePid(3); }},
        {"setOffset(1 0.5)", [&] { return r.setOffset(1, 0.5); }},
        {"setPositionMode()", [&] { return r.setPositionMode(); }},
        {"positionMove(1 2.5)", [&] { return r.positionMove(1, 2.5); }},
        {"positionRelative(1 2.5)", [&] { return r.positionRelative(1, 2.5); }},
        {"positionRelative(1 2 3 4)", [&] { return r.positionRelative(targets); }},
        {"checkMotionDone(1)", [&] { return r.checkMotionDone(1, &flag) && flag; }},
        {"checkMotionDone()", [&] { return r.checkMotionDone(&flag) && flag; }},
        {"setRefSpeed(1 2.5)", [&] { return r.setRefSpeed(1, 2.5); }},
        {"setRefSpeeds(1 2 3 4)", [&] { return r.setRefSpeeds(targets); }},
        {"setRefAcceleration(1 2.5)", [&] { return r.setRefAcceleration(1, 2.5); }},
        {"setRefAccelerations(1 2 3 4)", [&] { return r.setRefAccelerations(targets); }},
        {"getRefSpeed(2)", [&] { return r.getRefSpeed(2, &value) && value == 2.25; }},
        {"getRefSpeeds()", [&] { return r.getRefSpeeds(values) && values[3] == 3.25; }},
        {"getRefAcceleration(2)", [&] { return r.getRefAcceleration(2, &value) && value == 2.25; }},
        {"getRefAccelerations()", [&] { return r.getRefAccelerations(values) && values[3] == 3.25; }},
        {"stop()", [&] { return r.stop(); }},
        {"stop(2)", [&] { return r.stop(2); }},
        {"setVelocityMode()", [&] { return r.setVelocityMode(); }},
        {"velocityMove(1 2.5)", [&] { return r.velocityMove(1, 2.5); }},
        {"resetEncoder(3)", [&] { return r.resetEncoder(3); }},
        {"resetEncoders()", [&] { return r.resetEncoders(); }},
        {"setEncoder(1 2.5)", [&] { return r.setEncoder(1, 2.5); }},
        {"setEncoders(1 2 3 4)", [&] { return r.setEncoders(targets); }},
        {"getEncoder(2)", [&] { return r.getEncoder(2, &value) && value == 2.25; }},
        {"getEncoderSpeed(2)", [&] { return r.getEncoderSpeed(2, &value) && value == 2.25; }},
        {"getEncoderSpeeds()", [&] { return r.getEncoderSpeeds(values) && values[3] == 3.25; }},
        {"getEncoderAcceleration(2)", [&] { return r.getEncoderAcceleration(2, &value) && value == 2.25; }},
        {"getEncoderAccelerations()", [&] { return r.getEncoderAccelerations(values) && values[3] == 3.25; }},
        {"enableAmp(3)", [&] { return r.enableAmp(3); }},
        {"disableAmp(3)", [&] { return r.disableAmp(3); }},
        {"getCurrents()", [&] { return r.getCurrents(values) && values[3] == 3.25; }},
        {"getCurrent(2)", [&] { return r.getCurrent(2, &value) && value == 2.25; }},
        {"setMaxCurrent(1 2.5)", [&] { return r.setMaxCurrent(1, 2.5); }},
        {"getAmpStatus()", [&] { return r.getAmpStatus(status) && status[0] == 40; }},
        {"setLimits(2 -3 3)", [&] { return r.setLimits(2, -3, 3); }},
        {"getLimits(2)", [&] { return r.getLimits(2, &min, &max) && min == -2 && max == 2; }},
        {"getAxisName(3)", [&] { return r.getAxisName(3, name) && name == "joint3"; }},
        {"calibrate2(1 3 0.5 1.5 2.5)", [&] { return r.calibrate2(1, 3, 0.5, 1.5, 2.5); }},
        {"done(2)", [&] { return r.done(2); }},
    };
    for (const Operation& entry : table) {
        // Counting first separates this operation's lines from everything noted earlier.
        const std::size_t before = board->calls.size();
        EXPECT_TRUE(entry.operation()) << entry.call;
        // Exactly one line must have been added, so a repeated or extra call fails as well. This
        // works while the state stream is running because the board does not note its reading of
        // all encoders.
        EXPECT_THAT(callsSince(before), ElementsAre(entry.call));
    }

    // Streamed: a command goes nowhere while the one before it is still on its way, so each is sent until it lands.
    for (const Operation& entry : {Operation{"positionMove(1 2 3 4)", [&] { return r.positionMove(targets); }},
                                   Operation{"velocityMove(1 2 3 4)", [&] { return r.velocityMove(targets); }}}) {
        const std::size_t before = board->calls.size();
        // Each try sends the command again and then looks at the journal, so several copies may
        // land. Only the last line is compared, and only once there is one. The operation must
        // report success on every try, also when that command got nowhere.
        EXPECT_TRUE(eventually([&] {
            EXPECT_TRUE(entry.operation()) << entry.call;
            const std::vector<std::string> heard = callsSince(before);
            return !heard.empty() && heard.back() == entry.call;
        })) << entry.call;
    }
}

// Calls operations that have no counterpart on the server. Each must return false, and none may
// reach the board.
TEST_F(RemoteControlBoardTest, WhatTheServerDoesNotKnowFailsAndLeavesTheOutputsAlone) {
    ASSERT_NE(remote, nullptr);
    RemoteControlBoard& r = *remote;
    // Together with the 5 below, a mark that would be overwritten if a failing getter wrote to its
    // output.
    int mode = 77;
    value = 5;
    const std::size_t before = board->calls.size();
    // Setting the position mode of one axis is among the unknown ones, although the form without
    // an axis is served.
    for (const auto& operation : std::vector<std::function<bool()>>{
             [&] { return r.getTorque(1, &value); }, [&] { return r.setTorqueMode(); },
             [&] { return r.setRefTorque(1, 2); }, [&] { return r.setPositionMode(1); },
             [&] { return r.getControlMode(1, &mode); }, [&] { return r.setOutput(1, 2); },
             [&] { return r.abortCalibration(); }, [&] { return r.calibrate(); }}) {
        EXPECT_FALSE(operation());
    }
    EXPECT_EQ(mode, 77);
    EXPECT_EQ(value, 5);
    EXPECT_THAT(callsSince(before), IsEmpty());
    // Parking is expected to report success, unlike the calls above, so it stands apart from them.
    EXPECT_TRUE(r.park(true));
}

TEST_F(RemoteControlBoardTest, GivesTheStreamedStateWithItsStamp) {
    ASSERT_NE(remote, nullptr);
    // The state arrives on a stream of its own, so the first readings may fail until a message has
    // come in.
    ASSERT_TRUE(eventually([&] { return remote->getEncoders(values); }));
    EXPECT_THAT(values, ElementsAre(0.25, 1.25, 2.25, 3.25));
    const os::Stamp first = remote->getLastInputStamp();
    EXPECT_TRUE(first.isValid());
    // A higher count in the stamp shows that new states keep coming and that the first one is not
    // simply being repeated.
    EXPECT_TRUE(eventually(
        [&] { return remote->getEncoders(values) && remote->getLastInputStamp().getCount() > first.getCount(); }));
}

TEST_F(RemoteControlBoardTest, FailsPromptlyOnceTheServerIsGone) {
    ASSERT_NE(remote, nullptr);
    // Shows that the connection worked, so the failures below come from the loss of the server.
    ASSERT_TRUE(remote->getEncoder(1, &value));
    serverDriver.reset();
    // The reading above left 1.25 here; the 9 shows whether the failing call writes to it.
    value = 9;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(remote->getEncoder(1, &value));
    EXPECT_FALSE(remote->setRefSpeed(1, 2));
    EXPECT_FALSE(remote->getRefSpeeds(values));
    // One deadline covers all three failing calls together. The steady clock is not moved by
    // changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kDeadline);
    EXPECT_EQ(value, 9);
    // Streamed commands do not wait to learn what became of them.
    EXPECT_TRUE(remote->positionMove(targets));
}

TEST(RemoteControlBoard, DoesNotOpenWithoutAServer) {
    // With a name server running, the open fails because nobody has the remote name, not because
    // names cannot be looked up.
    RunningNameServer nameServer;
    os::Property client = config("(device remote_controlboard) (remote /nobody) (local /client)");
    PolyDriver driver;
    EXPECT_FALSE(driver.open(client));
}

} // namespace
} // namespace vorn::test
