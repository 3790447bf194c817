#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IService.h>
#include <vorn/dev/PolyDriver.h>

namespace vorn::dev {

/// The device "pipe": opens the devices that "source" and "sink" describe, and at each `updateService` hands one datum
/// from the first to the second: image and sound, image, or sound, whichever both can. One thread steps and closes it.
class DevicePipe : public DeviceDriver, public IService {
public:
    /// Opens both sides, or neither.
    bool open(os::Searchable& config) override;
    bool close() override;

    /// The caller has to step the pipe.
    bool startService() override { return false; }
    /// False when there is no way between the devices, or the source gave nothing.
    bool updateService() override;
    bool stopService() override { return close(); }

private:
    PolyDriver source;
    PolyDriver sink;
};

} // namespace vorn::dev
