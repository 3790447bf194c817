/*
 * Runs a motion-control driver against eight simulated boards on a simulated CAN bus, and draws
 * three figures from that single run: time in a cycle, frames sent against frames read, and added
 * memory. Thin subclasses of the board and of the CAN driver count the frames on each side into
 * two shared counters. The boards are silenced before the run ends and the driver gets time to
 * catch up, because the counters can be compared only once nothing is left in flight.
 */
#include "support/Suite.h"

#include <vorn/dev/CanBusDrivers.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/EsdCan.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Property.h>
#include <vorn/os/RateThread.h>
#include <vorn/os/Time.h>
#include <vorn/sim/BusServer.h>
#include <vorn/sim/MotorBoard.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vorn::bench {
namespace {

constexpr int kBoards = 8;
// Must agree with CanPollingInterval in the configuration, since the cycle time is divided by it.
constexpr double kPeriodMs = 10;

// `counted` is the name under which runDriver registers the counting CAN driver, and the addresses
// 1 to 8 are those it gives the boards. Sixteen joints over eight boards make two axes each.
constexpr const char* kConfiguration = R"(
    (device canmotioncontrol) (canbusdevice counted)
    (GENERAL (Joints 16) (AxisMap 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15)
             (Encoder 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1) (Zeros 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0))
    (CAN (CanDeviceNum 0) (CanAddresses 1 2 3 4 5 6 7 8) (CanPollingInterval 10)
         (broadcast_pos 1) (broadcast_pid 1) (broadcast_fault 1) (broadcast_current 1)
         (broadcast_overflow 1) (broadcast_canprint 1) (broadcast_vel_acc 1))
    (LIMITS (Currents 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1)
            (Max 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1) (Min 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)))";

// Global because the CAN driver is created through the driver registry, which leaves runDriver no
// object to ask for a count.
std::atomic<std::size_t> framesSent = 0;
std::atomic<std::size_t> framesRead = 0;

class CountedBoard : public sim::MotorBoard {
public:
    explicit CountedBoard(int address) : MotorBoard(address, std::chrono::milliseconds(1)) {}

    void broadcast(sim::Frames& frames) override {
        // The list may already hold frames when it arrives, so only the growth counts: 10 before
        // and 15 after adds 5.
        const std::size_t before = frames.size();
        MotorBoard::broadcast(frames);
        framesSent += frames.size() - before;
    }
};

class CountedCan : public dev::EsdCan {
public:
    bool canRead(dev::CanBuffer& messages, unsigned int size, unsigned int* read, bool wait) override {
        const bool ok = EsdCan::canRead(messages, size, read, wait);
        // Counts what the base class reports through `read`, which therefore must not be null.
        framesRead += *read;
        return ok;
    }
};

double residentMegabytes() {
    double total = 0;
    double resident = 0;
    // The first two numbers in statm are the total and the resident size, both in pages. With
    // pages of 4,096 bytes, 2,560 resident pages give 10.49 MB.
    std::ifstream("/proc/self/statm") >> total >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Results {
    double openingMegabytes;
    double cycleMs;
};

/// Four seconds of 16 axes that send all five kinds of state every millisecond.
Results runDriver() {
    const std::string folder = std::filesystem::temp_directory_path();
    // Set before the driver opens, and to the same folder that the server listens in.
    setenv("VORN_CAN_DIR", folder.c_str(), 1);
    sim::Bus bus;
    std::vector<sim::Board*> boards;
    for (int address = 1; address <= kBoards; ++address) {
        boards.push_back(&bus.add<CountedBoard>(address));
    }
    sim::BusServer server(bus);
    dev::addCanBusDrivers();
    dev::Drivers::get().add(new dev::DriverCreatorOf<CountedCan>("counted", "", "CountedCan"));
    os::Property config;
    config.fromString(kConfiguration);

    // Declared after the bus and its server, so it is destroyed before them on return.
    dev::PolyDriver driver;
    // Read once the boards and the configuration exist, so their memory is not charged to the
    // driver.
    const double before = residentMegabytes();
    if (!server.listen(folder) || !driver.open(config)) {
        std::exit(1);
    }
    os::Time::delay(4);
    const Results results{residentMegabytes() - before, driver.view<os::RateThread>()->getEstimatedUsedTime()};

    for (sim::Board* board : boards) {
        // The lock is taken anew for each board and released between them, so the bus is held only
        // briefly.
        const auto held = bus.lock();
        board->silent = true;
    }
    // Fifty polling periods in which the driver can read what is still queued; without them,
    // frames under way would pass for lost ones.
    os::Time::delay(0.5);
    return results;
}

} // namespace

void define(Suite& suite) {
    // The run happens here, once, before anything is registered, and the three measures only
    // report from it.
    const Results results = runDriver();
    suite.measure("16 axes at 1 kHz: time in a cycle / period", 0.05, [=] {
        return Figure{results.cycleMs, kPeriodMs, "ms"};
    });
    suite.measure("16 axes at 1 kHz: frames sent / frames read", 1.0, [] {
        // Above 1 when frames went missing: 1,000 sent and 990 read gives 1.01.
        return Figure{static_cast<double>(framesSent), static_cast<double>(framesRead), "frames"};
    });
    suite.measure("open driver: added resident memory / 5 MB", 1.0, [=] {
        return Figure{results.openingMegabytes, 5, "MB"};
    });
}

} // namespace vorn::bench
