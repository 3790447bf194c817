#pragma once

#include <vorn/dev/PolyDriver.h>

#include <string_view>

namespace vorn::dev::impl {

/// Opens the device that the option `key` of a wrapper's configuration describes. A name is opened with all the
/// wrapper's other options, less `key`, "subdevice" and "wrapped", so that a wrapper that names itself finds no device
/// to wrap the second time round rather than recursing. A nested list is used as the device's own options.
/// Prints "cannot make <...>" when no device comes of it. The thread that opens the wrapper calls it.
bool openSubdevice(PolyDriver& driver, const os::Searchable& config, std::string_view key);

} // namespace vorn::dev::impl
