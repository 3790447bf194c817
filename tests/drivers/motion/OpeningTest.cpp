// The configuration, and what the driver's threads do when it closes.

#include "MotionRig.h"

#include "support/Capture.h"
#include "support/Waiting.h"

#include <future>
#include <latch>
#include <thread>

namespace vorn::test {
namespace {

using namespace dev;
using testing::HasSubstr;
using testing::IsEmpty;

using Opening = MotionRig;

// Opens and closes the whole driver, with its own thread, and checks what happens at the edges of
// its life. Bad configurations have to be refused by name before the CAN device is touched, and
// good ones have to hand the device its options and filter. The remaining tests close the driver
// under waiting callers, open it again, and fill its table of asking threads. They run in real
// time, so they synchronize on the frames heard or on latches instead of a virtual clock.
TEST_F(Opening, TheCanDriversAreAddedOnceAndInOrder) {
    addCanBusDrivers();
    const std::string listing = Drivers::get().toString();
    EXPECT_THAT(listing, HasSubstr("\"canmotioncontrol\", C++ class CanBusMotionControl, wrapped by \"controlboard\"\n"
                                   "Device \"ecan\", C++ class EsdCan, wrapped by \"controlboard\"\n"
                                   "Device \"esdsniffer\", C++ class EsdMessageSniffer, has no network wrapper\n"));
    // Both searches give the same position only if the name occurs once, so a driver registered
    // twice would show here.
    EXPECT_EQ(listing.find("esdsniffer"), listing.rfind("esdsniffer"));
}

TEST_F(Opening, ABadConfigurationIsNamedAndTouchesNoDevice) {
    const auto sensor = [](const std::string& keys) { return "(ANALOG-ft " + keys + ") (CAN (analog ft) "; };
    // Each row changes one piece of the good configuration. Renaming a group hides all of its
    // keys, and the complaint names the first one missed: without LIMITS that is Currents. AxisMap
    // is refused for an axis beyond the joints (5) and for a repeated one (1). The CloseMessage
    // has nine data bytes after its id, one more than a CAN frame holds.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"GENERAL", "Other", "Cannot understand configuration parameters\n"},
        {"Joints 5", "Joints 0", "Joints must"},
        {"Joints 5", "Joints 33", "Joints must"},
        {"(CanDeviceNum 0)", "", "Error: can network id not valid, skipping device\n"},
        {"CanPollingInterval 1", "CanPollingInterval -1", "CanPollingInterval must"},
        {"3 1 130", "3 16 130", "CanAddresses must"},
        {"3 1 130", "3 1 -256", "CanAddresses must"},
        {"2 0 3 1 4", "2 0 3 1", "AxisMap does not have the right number of entries\n"},
        {"2 0 3 1 4", "2 0 3 1 5", "AxisMap must"},
        {"2 0 3 1 4", "2 0 3 1 1", "AxisMap must"},
        {"Encoder", "Encoder 1", "Encoder does not have the right number of entries\n"},
        {"Zeros", "Other", "Zeros does not have the right number of entries\n"},
        {"LIMITS", "Other", "Currents does not have the right number of entries\n"},
        {"Max 10", "Max", "Max does not have the right number of entries\n"},
        {"Min", "Min 1", "Min does not have the right number of entries\n"},
        {"Shifts", "Other", "Velocity shifts do not have the right number of entries\n"},
        {"Shifts 4", "Shifts 31", "Shifts must"},
        {"Shifts 4", "Shifts -1", "Shifts must"},
        {"broadcast_pos 1", "broadcast_pos 1 1",
         "Invalid configuration file, check broadcast_* parameters\n"
         "broadcast_pos has 2 values: it needs 1 value for all joints, or 5, one for each\n"},
        {"broadcast_vel_acc", "Other",
         "Invalid configuration file, check broadcast_* parameters\n"
         "broadcast_vel_acc is missing: it needs 1 value for all joints, or 5, one for each\n"},
        {"broadcast_pid 1 0 0 0 0", "broadcast_pid", "broadcast_pid has no value: it needs 1 value for all joints"},
        {"(CAN ", sensor("(Channels -1)"), "Channels of ANALOG-ft"},
        {"(CAN ", sensor("(CloseMessage (525 1 2 3 4 5 6 7 8 9))"), "CloseMessage of ANALOG-ft"},
    };
    for (const auto& [piece, replacement, complaint] : cases) {
        os::Property config = robotWith({{piece, replacement}});
        std::string printed;
        // Some complaints go to standard output and others to standard error, so both are joined
        // before the search.
        const std::string errors = stderrOf([&] { printed = stdoutOf([&] { driver.open(config); }); });
        EXPECT_THAT(printed + errors, HasSubstr(complaint));
        ASSERT_FALSE(driver.isOpen()) << replacement;
        // Options are recorded when the wire is opened; an empty text shows that it was not.
        EXPECT_EQ(wire.options.toString(), "");
    }
}

TEST_F(Opening, NeedsADeviceThatIsACanBus) {
    // "lamp" can be created but offers no CAN interfaces, so it gets past the creation that stops
    // the other two and fails one step later.
    Drivers::get().add(new DriverCreatorOf<DeviceDriver>("lamp", "", "DeviceDriver"));
    const std::pair<std::string, std::string> cases[] = {
        {"pcan", "Warning could not instantiate can device\n"},
        {"canmotioncontrol", "Warning could not instantiate can device\n"},
        {"lamp", "CanBusResources::initialize() could not get ICanBus or ICanBufferFactory interface"}};
    for (const auto& [device, complaint] : cases) {
        os::Property config = robotWith({{"wire", device}});
        EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(driver.open(config)); }), HasSubstr(complaint));
    }
    // The registry is shared by the whole process, so the entry would otherwise be seen by later
    // tests.
    Drivers::get().remove("lamp");
}

TEST_F(Opening, PassesItsOptionsOnToTheCanDevice) {
    open({{"(CanDeviceNum 0)", "(CanDeviceNum 5) (CanForcedDeviceNum 2) (CanRxTimeout 7) (CanRxQueueSize 99)"},
          {"(GENERAL", "(subdevice x) (extra 1) (GENERAL"}});
    // The groups are passed on with everything else. They are removed to leave a short text to
    // compare.
    for (const char* group : {"GENERAL", "CAN", "PIDS", "LIMITS", "VELOCITY"}) {
        wire.options.remove(group);
    }
    // The forced number 2 replaces 5, CanRxQueueSize arrives as CanRxQueue, and subdevice is gone.
    // Keys that the driver does not know, such as extra, pass unchanged.
    EXPECT_EQ(wire.options.toString(), "(CanDeviceNum 2) (CanRxQueue 99) (CanRxTimeout 7) (CanTxTimeout 20) "
                                       "(canbusdevice wire) (device wire) (extra 1)");
    EXPECT_EQ(wire.filter.size(), 4 * 255U);
    EXPECT_EQ(*wire.filter.rbegin(), 0x3FEU);
}

TEST_F(Opening, WorksOnlyBetweenOpenAndCloseAndMayOpenAgain) {
    os::Property config = robotWith({{"VELOCITY", "Other"}});
    CanBusMotionControl control;
    for (int round = 0; round < 2; ++round) {
        // Checked before the first opening and again after a close: both the user's and the raw
        // form have to fail and send nothing.
        EXPECT_FALSE(control.enableAmp(0) || control.enableAmpRaw(0));
        EXPECT_THAT(wire.bus.heard(), IsEmpty());
        EXPECT_THAT(stdoutOf([&] { EXPECT_TRUE(control.open(config)); }),
                    HasSubstr("A suitable value for velocity shifts was not found. Using default \n"));
        // This is axis 3, whose configured shift is 1. Without the VELOCITY group it gets the
        // default of 4.
        EXPECT_EQ(board1.axes[1].velocityShift, 4);
        // A second open() is refused and must leave the first working, which the getPid() below
        // confirms.
        EXPECT_FALSE(control.open(config));
        Pid pid;
        EXPECT_TRUE(control.getPid(0, &pid));
        EXPECT_TRUE(control.close());
        wire.bus.takeHeard();
    }
    EXPECT_TRUE(control.open(config)) << "and is destroyed with its thread running";
}

TEST_F(Opening, CloseReleasesThoseWhoWaitForAReply) {
    board1.silent = true;
    board3.silent = true;
    // A million milliseconds rule out that the time-out releases the callers; only close() can.
    open({{"CanTimeout 20", "CanTimeout 1000000"}});
    auto& user = as<IPidControl>();
    auto& raw = as<IPidControlRaw>();
    std::array<double, 5> values{};
    Pid pid;
    // The threads are declared after the values they write to, so they are joined before these go.
    // A caller that is not released would hang the test here.
    const std::jthread one([&] { EXPECT_FALSE(user.getReferences(values.data())); });
    const std::jthread other([&] { EXPECT_FALSE(raw.getPidRaw(0, &pid)); });
    // The close has to find both callers waiting for replies, so it comes only after all their
    // requests have been heard.
    ASSERT_TRUE(eventually([&] { return wire.bus.heard().size() == 5; }));
    driver.close();
}

TEST_F(Opening, AtMostFiveHundredLivingThreadsMayAsk) {
    open();
    const auto ask = [&] {
        double value = 0;
        return as<IPidControl>().getReference(0, &value);
    };
    const auto askOnANewThread = [&] { return std::async(std::launch::async, ask).get(); };
    const std::string printed = stderrOf([&] {
        // This thread takes the first of the 500 places, and the 499 below take the rest.
        EXPECT_TRUE(ask());
        std::latch asked(499);
        std::latch mayEnd(1);
        std::vector<std::jthread> others;
        while (others.size() < 499) {
            others.emplace_back([&] {
                ask();
                asked.count_down();
                // A place is held as long as its thread lives, so the threads stay here after
                // their request.
                mayEnd.wait();
            });
        }
        asked.wait();
        // The thread that comes as number 501 is refused, while one that already has a place may
        // go on asking.
        EXPECT_FALSE(askOnANewThread());
        EXPECT_TRUE(ask());
        mayEnd.count_down();
        // Clearing joins the threads, which frees their places for a new one.
        others.clear();
        EXPECT_TRUE(askOnANewThread());
    });
    EXPECT_THAT(printed, HasSubstr("Registering new thread 500 out of 500\n"
                                   "ThreadPool: ERROR reached max number of threads\n"
                                   "More than 500 threads, cannot allow more\n"));
}

} // namespace
} // namespace vorn::test
