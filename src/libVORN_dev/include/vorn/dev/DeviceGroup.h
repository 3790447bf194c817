#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IService.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace vorn::dev {

/// The device "group": opens the sections that the option "part" names, each as a device, and steps those that do not
/// run by themselves. While it is open, opening a device by a section's name shares that part.
///
/// One thread opens and closes it; another may step it meanwhile.
class DeviceGroup : public DeviceDriver, public IService {
public:
    DeviceGroup();
    ~DeviceGroup() override;

    /// Opens all the parts, or none.
    bool open(os::Searchable& config) override;
    bool close() override;

    bool updateService() override;
    bool stopService() override { return close(); }

private:
    struct Part;

    bool addPart(std::string_view name, os::Searchable& options);
    void closeGroup();
    void removeParts();

    std::mutex mutex;
    std::vector<std::unique_ptr<Part>> parts;
};

} // namespace vorn::dev
