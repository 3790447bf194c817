#pragma once

namespace vorn::dev {

/// Adds the CAN devices to the device factory. Only the first call in a process does anything.
void addCanBusDrivers();

} // namespace vorn::dev
