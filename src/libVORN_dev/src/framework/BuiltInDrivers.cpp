#include <vorn/dev/Drivers.h>

#include <vorn/dev/DeviceGroup.h>

namespace vorn::dev {

void Drivers::init() { add(new DriverCreatorOf<DeviceGroup>("group", "", "DeviceGroup")); }

} // namespace vorn::dev
