// The polling cycle, stepped by hand in virtual time.

#include "MotionRig.h"

#include "support/Capture.h"
#include "support/VirtualClock.h"
#include "support/Waiting.h"

#include <vorn/sim/AnalogBoard.h>

#include <future>

namespace vorn::test {
namespace {

using namespace dev::motion;
using namespace std::chrono_literals;
using sim::Frames;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Steps a MotorBus one cycle at a time, without a driver thread, and checks what it stores,
// answers and prints. Cycle builds the parameters, the CAN resources and the bus in that order; a
// test then injects frames, and poll() lets the bus take them and returns the printed text. Time
// comes from a VirtualClock that the tests move themselves, so time-outs, sensor ages and report
// periods are hit exactly. A request blocks its caller, so ask() puts it on another thread, and a
// later poll() has to answer or expire it. Sensor adds an analog sensor to the configuration and
// reads it through the same cycle.
class IdleThread : public os::RateThread {
public:
    // The thread is not started; it only lends the report its period of 1 ms and its count of 0
    // runs.
    IdleThread() : RateThread(1) {}
    void run() override {}
};

// No motor board is added to the wire, so a request stays open until a test injects the reply or
// lets it expire.
class Cycle : public testing::Test {
protected:
    void open(const Edits& edits = {}) {
        // The old bus goes before its resources are closed, and the new one comes after they are
        // initialized again. The clock is kept, so a reopened bus begins at a later virtual time.
        bus.reset();
        resources.uninitialize();
        const os::Property config = robotWith(edits);
        const auto parameters = MotionControlParameters::read(config);
        os::Property options = parameters.value().canDeviceOptions(config);
        resources.initialize(options);
        bus.emplace(*parameters, resources, clock);
    }

    /// Runs a cycle on the frames. Gives what it printed: standard output, a bar, and standard error.
    std::string poll(const Frames& frames = {}) {
        wire.inject(frames);
        std::string printed;
        // One poll runs inside both captures. The result "|" means that neither stream got
        // anything.
        const std::string errors = stderrOf([&] { printed = stdoutOf([&] { bus->poll(); }); });
        return printed + '|' + errors;
    }

    std::string report() {
        IdleThread thread;
        return stderrOf([&] { bus->reportIfDue(thread); });
    }

    // Indexed by axis, not by joint. An axis without an accepted broadcast reads as 0.
    std::array<double, 5> states(AxisField field) {
        std::array<double, 5> values{};
        bus->readStates(field, 0, values);
        return values;
    }

    /// Asks an axis for its reference, on another thread. Gives -1 for a failure.
    std::future<int> ask(int axis) {
        // The future of std::async waits for its thread when destroyed, so a request that no poll
        // answers or expires would hang the test.
        auto answer = std::async(std::launch::async, [this, axis] {
            Frame reply;
            return bus->ask(GET_REFERENCE, axis, {&reply, 1}) ? reply.int32At(1) : -1;
        });
        // Taking the frames also empties the list, so a second ask() waits for its own request and
        // not for the one before.
        EXPECT_TRUE(eventually([this] { return !wire.bus.takeHeard().empty(); }));
        states(&AxisState::position); // Takes the lock, which the caller lets go only once it waits.
        return answer;
    }

    InstantBus wire;
    VirtualClock clock;
    CanBusResources resources;
    // Declared last and so destroyed first, while the wire, clock and resources it was built with
    // still exist.
    std::optional<MotorBus> bus;
};

const std::string kNobodyWaits = "Received message but no threads waiting for it\n";

TEST_F(Cycle, ARequestExpiresOnlyAfterItsTimeOutAndTheFramesThatHadArrived) {
    open();
    auto unanswered = ask(3);
    auto answered = ask(0);
    clock.sleepFor(20ms - 1ns);
    EXPECT_EQ(poll(), "|");
    clock.sleepFor(1ns);
    // The reply for axis 0 stands behind three buffers of other frames, at the very instant its
    // time runs out. It still counts, because the cycle takes all that had arrived before it
    // expires requests; axis 3, with no reply, fails.
    Frames backlog(3 * CanBusResources::kBufferSize, {0x132, words({0, 0})});
    backlog.push_back({0x030, Bytes{22} + longs({7})});
    EXPECT_EQ(poll(backlog), "|wire [0] thread:0 msg:22 joint:3 timed out\n");
    EXPECT_EQ(answered.get(), 7);
    EXPECT_EQ(unanswered.get(), -1);
}

TEST_F(Cycle, OnlyAWholeReplyFromTheRightAxisAnswersTheOldestRequest) {
    open();
    EXPECT_EQ(poll({{0x030, Bytes{0x80 + 22} + longs({9})}}), "|");
    auto first = ask(1);
    auto second = ask(1);
    // Both requests are for axis 1: board 3, with 0x80 added to the code 22 for the board's second
    // axis. Each stray differs in one respect or more: the first byte names another axis or code,
    // or the id names another board. None may use up a request.
    for (const sim::Frame& stray : Frames{{0x030, Bytes{22} + longs({9})},
                                          {0x030, Bytes{86 + 22} + longs({9})},
                                          {0x030, Bytes{0x80 + 65} + longs({9})},
                                          {0x010, Bytes{0x80 + 22} + longs({9})},
                                          {0x0E0, Bytes{0x80 + 22} + longs({9})}}) {
        EXPECT_EQ(poll({stray}), '|' + kNobodyWaits) << stray;
    }
    // An empty frame, a reply of 4 bytes where 5 are needed, and a frame of class 2 are dropped
    // without a message. Then two whole replies in one cycle go to the two requests in the order
    // of asking.
    EXPECT_EQ(poll({{0x030, {}}, {0x030, {0x80 + 22, 9, 0, 0}}, {0x230, Bytes{0x80 + 22} + longs({9})}}), "|");
    poll({{0x030, Bytes{0x80 + 22} + longs({1})}, {0x030, Bytes{0x80 + 22} + longs({2})}});
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(second.get(), 2);
}

TEST_F(Cycle, BroadcastsNeedTheFieldsOfTheConfiguredAxesAndNoMore) {
    // Five joints fill boards 3 and 1 and the first axis of board 2; board 9 has no axis at all.
    open({{"3 1 130", "3 1 2 9"}});
    EXPECT_EQ(poll({{0x131, longs({1, 2})},
                    {0x131, longs({9}) + Bytes{9, 9, 9}},
                    {0x111, longs({9})},
                    {0x121, longs({5})},
                    {0x191, longs({9, 9})},
                    {0x231, longs({9, 9})},
                    {0x134, words({9, 9, 9})},
                    {0x124, words({6, 9, 9})},
                    {0x133, {1, 0, 1, 0, 1, 1, 1}},
                    {0x193, {1, 0, 1, 0, 1, 1, 1, 1}},
                    {0x136, {0x86}}}),
              "|");
    // Board 3 keeps 1 and 2, since its second frame has 7 bytes instead of 8 and is dropped whole.
    // Board 1 sent 4 bytes for two axes and stays at 0. For board 2 the same 4 bytes are enough,
    // as only axis 4 is configured there.
    EXPECT_THAT(states(&AxisState::position), ElementsAre(1, 2, 0, 0, 5));
    EXPECT_THAT(states(&AxisState::current), ElementsAre(0, 0, 0, 0, 6));
    EXPECT_THAT(states(&AxisState::faultWord), testing::Each(0));
}

TEST_F(Cycle, FaultsArePrintedInTheirOrder) {
    open();
    std::string expected;
    for (const char* fault :
         {"OVERCURRENT AXIS 0", "FAULT UNDERVOLTAGE AXIS 0", "FAULT EXT AXIS 0", "FAULT OVERLOAD AXIS 0",
          "HALL SENSOR ERROR AXIS 0", "ABS ENCODER ERROR AXIS 0", "CAN TX OVERFLOW ", "CAN BUS_OFF ", "CAN TX ERROR ",
          "CAN RX ERROR ", "CAN RX WARNING ", "CAN RX OVERRUN ", "MAIN LOOP TIME EXCEDEED ", "OVER TEMPERATURE CH 1 ",
          "OVER TEMPERATURE CH 2 ", "ERROR TEMPERATURE CH 1", "ERROR TEMPERATURE CH 2", "OVERCURRENT AXIS 1",
          "FAULT UNDERVOLTAGE AXIS 1"}) {
        expected += std::string("wire [0] board 3 ") + fault + '\n';
    }
    // Bytes 0 and 2 hold the faults of the two axes, bytes 4 and 5 those of the board. The board's
    // lines come between the axes' lines, and the order within an axis is not that of the bits:
    // 0x02 is the overload, printed fourth.
    EXPECT_EQ(poll({{0x133, {0xFF, 0, 0x09, 0, 0xFF, 0xFF, 0, 0}}}), expected + '|');
    EXPECT_EQ(poll({{0x113, {0x02, 0xFF, 0, 0xFF, 0x02, 0x04, 0, 0}}, {0x135, {}}}),
              "wire [0] board 1 FAULT OVERLOAD AXIS 0\nwire [0] board 1 CAN BUS_OFF \n"
              "wire [0] board 1 OVER TEMPERATURE CH 2 \nERROR: CAN PACKET LOSS, board 2 buffer full\r\n|");

    // However many unexpected frames a cycle takes, they give one warning, which describes the
    // last.
    EXPECT_EQ(poll(Frames(5000, {0x171, {1, 2}})), "|wire [0] Warning, got unexpected broadcast msg(s), last one from "
                                                   "address 7, (original) id  0x171, len 2\n");
    wire.failing = true;
    EXPECT_EQ(poll(), "|wire [0] CAN: read failed\n");
}

TEST_F(Cycle, BoardTextsArePutTogetherByBusBoardAndNumber) {
    open();
    const Frames hello = sim::MotorBoard(3).textFrames("HELLO WORLD");
    const Frames other = sim::MotorBoard(3).textFrames("second text", 3);
    const Frames neighbour = sim::MotorBoard(1).textFrames("from next door");
    // Pieces may come in any order and mixed with other texts. Each text here lacks one piece, so
    // nothing is printed until the next poll, and then in the order in which the texts become
    // complete.
    EXPECT_EQ(poll({hello[1], other[0], neighbour[0], neighbour[2]}), "|");
    EXPECT_EQ(poll({hello[0], other[1], neighbour[1]}),
              "|msg from board 3: HELLO WORLD \nmsg from board 3: second text \nmsg from board 1: from next door \n");

    const std::string longest(96, 'x');
    EXPECT_EQ(poll(sim::MotorBoard(3).textFrames(longest)), "|msg from board 3: " + longest + " \n");
    // Number 3 was accepted above; 4 is refused, with a message on standard output.
    EXPECT_EQ(poll(sim::MotorBoard(3).textFrames("no", 4)), "msg from board 3 contains an ERROR! (>MAX_STRINGS)\n|");

    EXPECT_EQ(poll({hello[0]}), "|");
    // The first half went to the old bus. The new one must not join it to the second half.
    open();
    EXPECT_EQ(poll({hello[1]}), "|");
}

TEST_F(Cycle, TheReportNamesWhatHasNotBeenHeard) {
    open({{"3 1 130", "3 1 2"}});
    bus->startReporting();
    clock.sleepFor(6s);
    // Board 2 sends a position but no status frame, and the report still counts it as not heard.
    // Board 3 sends both.
    poll({{0x131, longs({0, 0})}, {0x121, longs({0})}, {0x133, words({0, 0, 0, 0})}});
    // Byte 6 is added up per board: twice 2 gives the T:4 of the report.
    poll(Frames(2, {0x113, {0, 0, 0, 0, 0, 0, 2, 0}}));
    EXPECT_EQ(report(), "");
    // No report is due at 6 s, but one is at 6.25 s. Printing it starts a new period, so asking
    // again at once gives nothing.
    clock.sleepFor(250ms);
    EXPECT_EQ(report(), "wire [0] thread ran 0 times, req.dT:1[ms], av.dT:0.00[ms] av.loopT :0.00[ms]\n"
                        "    Errors: 5 Can ovr:4 In ovr: 3 Out ovr: 2, Bus off:1\n"
                        "wire [0] printing boards errors:\nId:1 T:4 R:0 \n"
                        "wire [0] have not heard from board 2 (channel 0) since 6.25 seconds\n"
                        "wire [0] joint 2, warning not enough encoder messages (received 0 msgs)\n"
                        "wire [0] joint 3, warning not enough encoder messages (received 0 msgs)\n");
    EXPECT_EQ(report(), "");
    // Joint 0 was heard in the first period. It is named now because the message counts start
    // again with each report.
    clock.sleepFor(7s);
    EXPECT_THAT(report(), HasSubstr("wire [0] joint 0, warning not enough"));

    open();
    // The latency of 20000 ms runs from the opening of the bus to the first position frame, not
    // from the start of reporting.
    clock.sleepFor(20s);
    bus->startReporting();
    poll(Frames(3, {0x131, longs({0, 0})}));
    clock.sleepFor(7s);
    EXPECT_THAT(report(), testing::AllOf(HasSubstr("errors:\nNone\n"),
                                         HasSubstr("wire [0] jnt 1, warning encoder latency above threshold "
                                                   "(lat: 20000.00 [ms], received 3 msgs)\n")));
}

class Sensor : public Cycle {
protected:
    /// Opens the bus with one sensor, at address 13 unless told otherwise, and gives what starting it printed.
    std::string start(const std::string& keys, const std::string& address = "(CanAddress 13) ") {
        // The name "missing" has no group of its own and yields no sensor, so front() is ft.
        open({{"(CAN ", "(ANALOG-ft " + address + keys + ") (CAN (analog missing ft) "}});
        return stderrOf([&] { bus->startSensors(); });
    }

    AnalogSensor& sensor() { return bus->getSensors().front(); }

    /// The status, followed by the values if any were given.
    std::vector<double> read() {
        // Status 0 comes with values; 1 is an error, 2 saturation and 3 a time-out, each without
        // values.
        sig::Vector values;
        std::vector<double> result{static_cast<double>(sensor().read(values))};
        result.insert(result.end(), values.begin(), values.end());
        return result;
    }

    const std::string calibrated = "(Format 16) (Channels 6) (UseCalibration 1) (InitMessage (0x20D 7 0)) "
                                   "(SpeedMessage 0x20D 8 0x102) (CloseMessage (0x20D 7 1))";
    // Id 0x3DA is class 3, address 13, group 0xA with channels 0 to 2; group 0xB has channels 3 to
    // 5. A word is read as its value minus 0x8000, so these are 0, -32768, 32767, and then 16384,
    // -16384, 8192.
    const sim::Frame lowWords{0x3DA, words({0x8000, 0, 0xFFFF})};
    const sim::Frame highWords{0x3DB, words({0xC000, 0x4000, 0xA000})};
};

TEST_F(Sensor, IsScaledByTheFullScalesThatItsBoardTells) {
    wire.bus.add<sim::AnalogBoard>(13);
    EXPECT_EQ(start(calibrated), "--> Initializing analog device ft\nSensor Fullscale:  1024.000000  1024.000000  "
                                 "2048.000000  32.000000  32.000000  16.000000  \n ");
    Frames expected;
    for (std::uint8_t channel = 0; channel < 6; ++channel) {
        expected.push_back({0x20D, {0x18, channel}});
    }
    // The full scales are asked for first, then speed and start are sent. 0x102 is cut to its low
    // byte, 2. The last frame is the close message from stopSensors().
    expected.insert(expected.end(), {{0x20D, {8, 2}}, {0x20D, {7, 0}}, {0x20D, {7, 1}}});
    poll({lowWords, highWords});
    // A value is the reading times full scale over 32768: 16384 * 32 / 32768 = 16, and 8192 * 16 /
    // 32768 = 4.
    EXPECT_THAT(read(), ElementsAre(0, 0, -1024, 32767.0 / 16, 16, -16, 4));
    bus->stopSensors();
    EXPECT_EQ(wire.bus.heard(), expected);
}

TEST_F(Sensor, KeepsTheDefaultFullScalesWhenItsBoardIsSilent) {
    EXPECT_THAT(start(calibrated), HasSubstr("Trying to get fullscale data from sensor: no answer recieved or message "
                                             "lost\nSensor Fullscale:  500.000000 "));
    poll({lowWords, highWords});
    EXPECT_THAT(read(), ElementsAre(0, 0, -500, 32767 * 1000.0 / 32768, 4, -4, 2));
}

TEST_F(Sensor, GivesValuesOnlyWhileItsBoardIsWell) {
    start("(Format 16) (Channels 4)");
    // The last three frames have another address, class or group, and must not replace the values.
    // Words beyond the fourth channel are ignored.
    poll({lowWords, highWords, {0x3EA, words({1, 1, 1})}, {0x2DA, words({1, 1, 1})}, {0x3DC, words({1, 1, 1})}});
    clock.sleepFor(100ms);
    poll();
    EXPECT_THAT(read(), ElementsAre(0, 0, -32768, 32767, 16384));
    // An age of exactly 100 ms is still good; 101 ms is a time-out.
    clock.sleepFor(1ms);
    poll();
    EXPECT_THAT(read(), ElementsAre(3));
    EXPECT_THAT(read(), ElementsAre(3));
    // A seventh byte that is not zero reports saturation. The word in front of it is stored all
    // the same, as the 7 read further down shows.
    poll({{0x3DB, words({0x8007, 0, 0}) + Bytes{1}}});
    EXPECT_EQ(sensor().getState(0), 2);
    EXPECT_THAT(read(), ElementsAre(2));
    // Four bytes are too few for this group: the status becomes 1 and the stored values stay.
    poll({{0x3DB, words({9, 9})}});
    EXPECT_THAT(read(), ElementsAre(1));
    EXPECT_EQ(poll({{0x3D1, words({1, 1, 1})}}), "|Warning, got unexpected class 0x3 msg(s)\n"
                                                 "wire [0] analog sensor received unexpected class 0x03 messages\n");
    EXPECT_THAT(read(), ElementsAre(0, 0, -32768, 32767, 7));

    clock.sleepFor(7s);
    // Time-outs are counted per read(): two reads gave 3, though only one poll found the sensor
    // late.
    EXPECT_THAT(report(), testing::EndsWith("wire [0] analog ft saturated:1 errors: 1 timeout:2\n"));
    clock.sleepFor(7s);
    EXPECT_THAT(report(), testing::Not(HasSubstr("analog")));
}

TEST_F(Sensor, TakesAsManyBytesAsItHasChannels) {
    start("(Format 8) (Channels 9) (UseCalibration 1)");
    // Group 0xC has seven channels, 0xD the other two. Surplus bytes such as 99 are ignored, and
    // frames that are too short or of the 16-bit kind change nothing. Bytes are unsigned, so 200
    // stays 200, and calibration leaves them unscaled.
    poll({{0x3DC, {1, 2, 3, 4, 5, 6, 200, 99}}, {0x3DD, {8, 9}}, {0x3DC, {0, 0, 0, 0, 0, 0}}, {0x3DD, {0}}, lowWords});
    EXPECT_THAT(read(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 200, 8, 9));
    EXPECT_THAT(poll({{0x3DE, {}}}), HasSubstr("Warning, got unexpected class 0x3 msg(s): groupId 0xe\n"));
}

TEST_F(Sensor, OfAnUnknownFormatStaysUnopened) {
    EXPECT_EQ(start("(Format 12) (Channels 6) (CloseMessage (0x20D 7 1))"),
              "--> Initializing analog device ft\n"
              "Warning: Format of ANALOG-ft is 12, not 8 or 16, so the sensor stays unopened\n");
    EXPECT_EQ(sensor().getChannels(), 0);
    EXPECT_THAT(read(), ElementsAre(1));
    poll({lowWords});
    EXPECT_EQ(sensor().getState(0), 3);
    // An unopened sensor does not send its close message either.
    bus->stopSensors();
    EXPECT_THAT(wire.bus.heard(), IsEmpty());
}

TEST_F(Sensor, NamesTheKeyThatLeavesItUnopenedOrOnAddressZero) {
    const std::string unopened = ", so the sensor stays unopened\n";
    const std::string onAddressZero =
        "Warning: CanAddress of ANALOG-ft is missing, so the sensor takes the readings of address 0\n";
    const std::string fullScale = "Sensor Fullscale:  1.000000  1.000000  \n ";
    // An explicit address 0 is accepted silently; a missing or unreadable one also ends at 0, but
    // with a warning. Where both keys are wrong, Format is named first.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"(CanAddress 13) ", "(Channels 2)", "Warning: Format of ANALOG-ft is missing" + unopened},
        {"(CanAddress 13) ", "(Format sixteen) (Channels 2)",
         "Warning: Format of ANALOG-ft is sixteen, not 8 or 16" + unopened},
        {"", "(Channels 2)", "Warning: Format of ANALOG-ft is missing" + unopened + onAddressZero},
        {"(CanAddress 0) ", "(Format 8) (Channels 2)", fullScale},
        {"(CanAddress thirteen) ", "(Format 8) (Channels 2)",
         "Warning: CanAddress of ANALOG-ft is thirteen, not a number, so the sensor takes the readings of address 0\n" +
             fullScale},
        {"", "(Format 8) (Channels 2)", onAddressZero + fullScale},
    };
    for (const auto& [address, keys, warnings] : cases) {
        EXPECT_EQ(start(keys, address), "--> Initializing analog device ft\n" + warnings) << address << keys;
    }
    // The last, without an address, as it did before it said so.
    poll({{0x30C, {5, 6}}});
    EXPECT_THAT(read(), ElementsAre(0, 5, 6));
}

} // namespace
} // namespace vorn::test
