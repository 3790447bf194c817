/*
 * Fills the driver factory with creators for the motion-control, `ecan` and `esdsniffer` devices.
 */
#include <vorn/dev/CanBusDrivers.h>

#include "motion/CanBusMotionControl.h"
#include "sniffer/EsdMessageSniffer.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/EsdCan.h>

#include <atomic>

namespace vorn::dev {

void addCanBusDrivers() {
    static std::atomic<bool> added = false;
    // The exchange sets the flag and gives its old value in one step, so of several threads
    // calling at once, one goes on to register.
    if (added.exchange(true)) {
        return;
    }
    Drivers& factory = Drivers::get();
    factory.add(new DriverCreatorOf<CanBusMotionControl>("canmotioncontrol", "controlboard", "CanBusMotionControl"));
    factory.add(new DriverCreatorOf<EsdCan>("ecan", "controlboard", "EsdCan"));
    factory.add(new DriverCreatorOf<EsdMessageSniffer>("esdsniffer", "", "EsdMessageSniffer"));
}

} // namespace vorn::dev
