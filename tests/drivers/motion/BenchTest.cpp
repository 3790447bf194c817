// The motor-board driver and the sniffer as a program uses them: through "ecan", against the bench in real time.

#include "MotionRig.h"

#include "support/Capture.h"
#include "support/SocketBench.h"
#include "support/Waiting.h"

#include <vorn/sim/AnalogBoard.h>

#include <fstream>
#include <thread>

namespace vorn::test {
namespace {

using namespace dev;
using sim::Frames;
using testing::ElementsAre;
using testing::HasSubstr;

class OnTheBench : public testing::Test {
protected:
    OnTheBench() { addCanBusDrivers(); }

    /// The time-outs are long enough for a busy machine.
    void open(const std::string& timeout = "30000") {
        os::Property config =
            robotWith({{"wire", "ecan"}, {"(CanTimeout 20)", "(CanTxTimeout 30000) (CanTimeout " + timeout + ")"}});
        ASSERT_TRUE(driver.open(config));
    }

    void setSilent(bool silent) {
        const auto held = bench.bus.lock();
        board1.silent = silent;
    }

    SocketBench bench;
    sim::MotorBoard& board3 = bench.bus.add<sim::MotorBoard>(3);
    sim::MotorBoard& board1 = bench.bus.add<sim::MotorBoard>(1);
    PolyDriver driver;
};

TEST_F(OnTheBench, OpenAndCloseSendTheirFramesInOrder) {
    Frames expected;
    const int pidsByAxis[4][7] = {{11, 12, 13, 14, 17, 16, 15}, {31, 32}, {1, 2, 3, 4, 7, 6, 5}, {}};
    for (int axis = 0; axis < 4; ++axis) {
        for (int field = 0; field < 7; ++field) {
            expected.push_back(command(axis, 30 + 2 * field, words({pidsByAxis[axis][field]})));
        }
    }
    const auto byAxis = [&expected](int code, std::initializer_list<Bytes> values) {
        int axis = 0;
        for (const Bytes& value : values) {
            expected.push_back(command(axis++, code, value));
        }
    };
    const auto disableJoints = [&expected] {
        for (const int axis : {2, 0, 3, 1}) {
            expected.insert(expected.end(), {command(axis, 2), command(axis, 6)});
        }
    };
    byAxis(73, {longs({0x05}), longs({0x41}), longs({0x03}), longs({0x05})});
    const int limitsByJoint[4][4] = {{2, -49, 150, 100}, {0, -399, 40, 200}, {3, 200, 2900, 300}, {1, 4, 40, 400}};
    for (const auto& [axis, min, max, current] : limitsByJoint) {
        expected.insert(expected.end(), {command(axis, 64, longs({min})), command(axis, 66, longs({max})),
                                         command(axis, 72, longs({current}))});
    }
    byAxis(74, {words({4}), words({2}), words({3}), words({1})});
    disableJoints();
    disableJoints();
    byAxis(73, {longs({0}), longs({0}), longs({0}), longs({0})});

    open();
    EXPECT_TRUE(driver.close());
    EXPECT_TRUE(eventually([&] { return bench.bus.heard().size() >= expected.size(); }));
    EXPECT_EQ(bench.bus.heard(), expected);
}

TEST_F(OnTheBench, EightThreadsEachGetTheirOwnReplies) {
    open();
    auto& pid = *driver.view<IPidControl>();
    auto& encoders = *driver.view<IEncoders>();
    ASSERT_TRUE(pid.setReferences(std::array<double, 5>{1, -2, 3, 4, 0}.data()));
    std::vector<std::jthread> threads;
    threads.reserve(8);
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, j = thread % 4] {
            for (int round = 0; round < 10; ++round) {
                Pid gains;
                std::array<double, 5> values{};
                ASSERT_TRUE(encoders.getEncoders(values.data()));
                ASSERT_TRUE(pid.getPid(j, &gains) && pid.getReferences(values.data()));
                ASSERT_THAT(values, ElementsAre(1, -2, 3, 4, 0));
                ASSERT_EQ(gains.kp, (std::array{1, 11, 0, 31}[j]));
                ASSERT_EQ(gains.kd, (std::array{2, 12, 0, 32}[j]));
            }
        });
    }
}

TEST_F(OnTheBench, ASilentBoardTimesOutUntilItReturns) {
    open("20");
    double min = 0;
    double max = 0;
    const auto answers = [&] { return driver.view<IControlLimits>()->getLimits(2, &min, &max); };
    ASSERT_TRUE(eventually(answers));
    setSilent(true);
    EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(answers()); }), HasSubstr(" joint:3 timed out\n"));
    setSilent(false);
    ASSERT_TRUE(eventually(answers));
    EXPECT_THAT((std::array{min, max}), ElementsAre(3, 30));

    bench.server.reset();
    EXPECT_FALSE(driver.view<IPositionControl>()->stop());
}

/// The text of the guide's first `ini` block.
std::string sampleConfiguration() {
    std::ostringstream guide;
    guide << std::ifstream(VORN_DOCS_DIR "/motor-boards.md").rdbuf();
    const std::string text = guide.str();
    const std::size_t start = text.find('\n', text.find("```ini"));
    return text.substr(start, text.find("```", start) - start);
}

TEST_F(OnTheBench, TheGuidesConfigurationMovesAJointAndReadsTheSensor) {
    bench.bus.add<sim::MotorBoard>(2);
    {
        const auto held = bench.bus.lock();
        auto& sensorBoard = bench.bus.add<sim::AnalogBoard>(13);
        sensorBoard.readings = {16384, 0, 0, 0, 0, -32768};
        // The driver's defaults, which it also uses if a busy machine makes the board's answer late.
        sensorBoard.fullScales = {500, 500, 1000, 8, 8, 8};
    }
    os::Property config;
    ASSERT_TRUE(config.fromConfig(sampleConfiguration()));
    ASSERT_TRUE(driver.open(config));

    auto& position = *driver.view<IPositionControl>();
    ASSERT_TRUE(driver.view<IAmplifierControl>()->enableAmp(1) && driver.view<IPidControl>()->enablePid(1));
    ASSERT_TRUE(position.setRefSpeed(1, 300) && position.positionMove(1, 30));
    double angle = 0;
    EXPECT_TRUE(
        eventually([&] { return driver.view<IEncoders>()->getEncoder(1, &angle) && std::abs(angle - 30) < 0.02; }));
    bool done = false;
    EXPECT_TRUE(eventually([&] { return position.checkMotionDone(&done) && done; }));

    const auto create = [&](const char* text) {
        os::Bottle options(text);
        return dynamic_cast<IAnalogSensor*>(driver.view<IFactoryInterface>()->createDevice(options));
    };
    EXPECT_EQ(create("(device analog) (deviceid ankle)"), nullptr);
    EXPECT_EQ(create("(device digital) (deviceid wrist)"), nullptr);
    IAnalogSensor* const sensor = create("(device analog) (deviceid wrist)");
    ASSERT_NE(sensor, nullptr);
    sig::Vector values;
    ASSERT_TRUE(eventually([&] { return sensor->read(values) == IAnalogSensor::STATUS_OK && values[5] != 0; }));
    EXPECT_THAT(std::vector(values.begin(), values.end()), ElementsAre(250, 0, 0, 0, 0, -8));

    driver.close();
    EXPECT_TRUE(eventually([&] { return bench.bus.heard().back() == sim::Frame{0x20D, {7, 1}}; }));
}

class Sniffer : public OnTheBench {
protected:
    bool open(Edits edits = {}) {
        edits.emplace_back("canmotioncontrol", "esdsniffer");
        os::Property config = robotWith(edits);
        return driver.open(config);
    }
};

TEST_F(Sniffer, FollowsTheBroadcastsAndNeverSends) {
    ASSERT_TRUE(open({{"3 1 130", "3 1 2 9"}}));
    bench.server->send({{0x112, words({1, -3})},
                        {0x133, words({2, 4})},
                        {0x114, words({10, 30, 10, -300})},
                        {0x131, longs({-40, 4})},
                        {0x131, longs({9})},
                        {0x031, longs({9, 9})},
                        {0x171, longs({9, 9})},
                        {0x191, longs({9, 9})},
                        {0x111, longs({60, 200})},
                        {0x121, longs({5, 9})}});
    auto& encoders = *driver.view<IEncoders>();
    auto& pid = *driver.view<IPidControl>();
    auto& amplifier = *driver.view<IAmplifierControl>();
    double value = 0;
    ASSERT_TRUE(eventually([&] { return encoders.getEncoder(4, &value) && value == 5; }));
    std::array<double, 5> values{};
    const auto given = [&values](bool result) { return result ? values : std::array<double, 5>{}; };
    EXPECT_THAT(given(encoders.getEncoders(values.data())), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_THAT(given(pid.getErrors(values.data())), ElementsAre(1, 0, -3, 0, 0));
    EXPECT_THAT(given(pid.getOutputs(values.data())), ElementsAre(1, 0, -3, 0, 0));
    EXPECT_THAT(given(amplifier.getCurrents(values.data())), ElementsAre(10, 0, 30, 0, 0));
    EXPECT_THAT(
        given(pid.getError(2, &values[0]) && pid.getOutput(0, &values[1]) && amplifier.getCurrent(0, &values[3])),
        ElementsAre(-3, 1, 30, 10, 0));
    std::array<int, 5> status{};
    EXPECT_TRUE(amplifier.getAmpStatus(status.data()) && encoders.getAxes(&status[4]));
    EXPECT_THAT(status, ElementsAre(0, 2, 0, 4, 5));

    EXPECT_FALSE(encoders.getEncoder(5, &value) || driver.view<IEncodersRaw>()->getEncoderRaw(5, &value));
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(pid.setPid(0, Pid()) || amplifier.enableAmp(0) || !driver.close()); }),
              "setPidRaw not yet implemented for EsdMotionControl\n"
              "enableAmpRaw not yet implemented for EsdMotionControl\nEsdSniffer::close called\n");
    EXPECT_THAT(bench.bus.heard(), testing::IsEmpty());
}

TEST_F(Sniffer, ComplainsOnlyWhenVerbose) {
    for (const std::string verbose : {"0", "1"}) {
        const std::string printed = stdoutOf([&] {
            ASSERT_TRUE(open({{"Interval 1", "Interval 0"}, {"(Joints", "(Verbose " + verbose + ") (Joints"}}));
            bench.server->send({{0x131, longs({0, 7})}});
            double value = 0;
            EXPECT_TRUE(eventually([&] { return driver.view<IEncoders>()->getEncoder(3, &value) && value == 7; }));
            driver.close();
        });
        EXPECT_EQ(printed.find("Sniffer: thread can't poll fast enough (time: ") != std::string::npos, verbose == "1");
    }
}

TEST_F(Sniffer, RefusesABadConfigurationOrAMissingBus) {
    for (const auto& edit : Edits{{"GENERAL", "Other"},
                                  {"(Joints 5)", ""},
                                  {"2 0 3 1 4", "2 0 3"},
                                  {"3 1 130", "3 17"},
                                  {"CanDeviceNum 0", "CanDeviceNum 1"}}) {
        EXPECT_FALSE(open({edit})) << edit.first;
    }
}

} // namespace
} // namespace vorn::test
