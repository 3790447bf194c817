#include "Connect.h"

#include <vorn/os/Property.h>

namespace vorn::wendle {
namespace {

constexpr int kQueueLength = 64;
constexpr int kTimeoutMilliseconds = 2000;
/// The time the bus is given to settle once it is open.
constexpr std::chrono::seconds kSettlingTime{2};

} // namespace

ConnectResult connect(Downloader& downloader, std::string_view deviceType, int busNumber) {
    os::Property options;
    options.put("device", deviceType);
    options.put("CanDeviceNum", os::Value(busNumber));
    options.put("CanTxQueue", os::Value(kQueueLength));
    options.put("CanRxQueue", os::Value(kQueueLength));
    options.put("CanTxTimeout", os::Value(kTimeoutMilliseconds));
    options.put("CanRxTimeout", os::Value(kTimeoutMilliseconds));
    if (downloader.initDriver(options) != 0) {
        return ConnectResult::DRIVER_FAILED;
    }
    downloader.clock().sleepFor(kSettlingTime);
    if (downloader.discoverBoards() != 0) {
        downloader.stopDriver();
        return ConnectResult::NO_BOARDS;
    }
    return ConnectResult::CONNECTED;
}

} // namespace vorn::wendle
