#pragma once

#include <vorn/os/Property.h>
#include <vorn/os/SearchMonitor.h>

namespace vorn::dev {

/// The history of a device's options, for inspection. The thread that looks options up calls it.
class VornDevMonitor : public os::SearchMonitor {
public:
    void report(const os::SearchReport& report, std::string_view context) override;

    // By key, such as "CAN.CanDeviceNum".
    os::Property comment;
    os::Property fallback;
    os::Property present;
    os::Property actual;
    /// The keys, in the order of their first lookup.
    os::Bottle order;
    /// All the options that the device was opened with.
    os::Property info;
};

} // namespace vorn::dev
