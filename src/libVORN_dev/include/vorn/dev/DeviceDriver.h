#pragma once

#include <vorn/os/IConfig.h>

namespace vorn::dev {

/// The base of every device. What a device can do is said by the interfaces it also derives from; `PolyDriver::view`
/// hands them out.
///
/// Their operations give false on failure or when the device does not support them. Those for one joint take its index
/// first; those for all take an array of one value per joint, which the caller provides. The device, not the
/// interface, says which threads may call them.
class DeviceDriver : public os::IConfig {};

} // namespace vorn::dev
