#include <vorn/dev/CanBusDrivers.h>

#include <vorn/dev/Drivers.h>
#include <vorn/dev/EsdCan.h>

#include <atomic>

namespace vorn::dev {

void addCanBusDrivers() {
    static std::atomic<bool> added = false;
    if (added.exchange(true)) {
        return;
    }
    Drivers& factory = Drivers::get();
    factory.add(new DriverCreatorOf<EsdCan>("ecan", "controlboard", "EsdCan"));
}

} // namespace vorn::dev
