#include <vorn/dev/PolyDriver.h>

#include "VornDevMonitor.h"

#include <vorn/dev/Drivers.h>
#include <vorn/os/impl/Logger.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace vorn::dev {
namespace {

using os::impl::Logger;

/// Which device is wanted, and with which options: the caller's own, or a changed copy of them.
class Request {
public:
    explicit Request(os::Searchable& config) : given(config) {
        const os::Searchable& subject = config.check("device") ? config.find("device") : given;
        name = subject.toString();
        if (os::Bottle(name).size() > 1) {
            local.fromSearchable(subject);
            name = local.find("device").asString();
            isLocal = true;
        }
    }

    const os::ConstString& deviceName() const { return name; }
    os::Searchable& options() { return isLocal ? local : given; }

    /// The entry to make the device from: its own or its wrapper's. Null when that is missing.
    DriverCreator* chooseCreator() {
        DriverCreator* creator = Drivers::get().find(name);
        if (creator == nullptr) {
            std::printf("vorndev: ***ERROR*** could not find device <%s>\n", name.c_str());
            return nullptr;
        }
        return options().check("wrapped") && !creator->getWrapper().empty() ? wrap(*creator) : creator;
    }

private:
    DriverCreator* wrap(const DriverCreator& creator) {
        const os::ConstString wrapperName = creator.getWrapper();
        DriverCreator* wrapper = Drivers::get().find(wrapperName);
        if (!isLocal) {
            local.fromSearchable(given);
            isLocal = true;
        }
        local.remove("wrapped");
        if (wrapper != &creator) {
            local.put("subdevice", name);
            local.put("device", wrapperName);
            local.setMonitor(given.getMonitor(), wrapperName);
        }
        return wrapper;
    }

    os::Searchable& given;
    os::Property local;
    bool isLocal = false;
    os::ConstString name;
};

/// Opens a device, unless this thread is already inside the opening of the same kind with the same options. That would
/// come round again and again, until the stack ran out.
bool openUnlessCircular(DeviceDriver& device, const os::ConstString& kind, os::Searchable& options) {
    thread_local std::vector<std::pair<os::ConstString, os::ConstString>> underWay;
    std::pair opening(kind, options.toString());
    if (std::ranges::find(underWay, opening) != underWay.end()) {
        std::printf("vorndev: ***ERROR*** device <%s> is its own subdevice\n", kind.c_str());
        return false;
    }
    underWay.push_back(std::move(opening));
    const bool opened = device.open(options);
    underWay.pop_back();
    return opened;
}

} // namespace

struct PolyDriver::Holding {
    VornDevMonitor monitor;
    std::unique_ptr<DeviceDriver> device;
};

PolyDriver::~PolyDriver() { PolyDriver::close(); }

DeviceDriver* PolyDriver::device() const { return holding ? holding->device.get() : nullptr; }

bool PolyDriver::open(os::Searchable& config) {
    if (isOpen()) {
        VORN_DEBUG(Logger::get(), "PolyDriver already open");
        return false;
    }
    VORN_DEBUG(Logger::get(), "PolyDriver opening...");
    if (!holding) {
        holding = std::make_shared<Holding>();
    }
    if (config.getMonitor() == nullptr) {
        config.setMonitor(&holding->monitor);
    }
    VORN_DEBUG(Logger::get(), "PolyDriver calling factory...");
    coreOpen(config);
    holding->monitor.info.fromSearchable(config);
    VORN_DEBUG(Logger::get(), "PolyDriver opened.");
    return isOpen();
}

void PolyDriver::coreOpen(os::Searchable& config) {
    Request request(config);
    const os::ConstString& name = request.deviceName();
    VORN_DEBUG(Logger::get(), "Drivers::open starting for ", name);
    DriverCreator* creator = request.chooseCreator();
    DeviceDriver* created = creator != nullptr ? creator->create() : nullptr;
    VORN_DEBUG(Logger::get(), "Drivers::open started for ", name);
    if (created == nullptr) {
        return;
    }
    if (PolyDriver* owner = creator->getOwner()) {
        link(*owner);
        return;
    }

    std::unique_ptr<DeviceDriver> fresh(created);
    const os::ConstString kind = creator->getName();
    const os::ConstString code = creator->getCode();
    const char* role = kind == creator->getWrapper() ? "wrapper" : "device";
    VORN_DEBUG(Logger::get(), "Drivers::open config for ", name);
    const bool opened = openUnlessCircular(*fresh, kind, request.options());
    VORN_DEBUG(Logger::get(), "Drivers::open configed for ", name);
    if (!opened) {
        std::printf("vorndev: ***ERROR*** driver <%s> was found but could not open\n",
                    request.options().find("device").toString().c_str());
        return;
    }
    std::printf("vorndev: created %s <%s>.  See C++ class %s for documentation.\n", role, kind.c_str(), code.c_str());
    holding->device = std::move(fresh);
}

bool PolyDriver::close() {
    if (!holding) {
        return false;
    }
    VORN_DEBUG(Logger::get(), "PolyDriver closing ", holding->monitor.info.toString());
    const std::shared_ptr<Holding> released = std::move(holding);
    if (released.use_count() > 1) {
        VORN_DEBUG(Logger::get(), "PolyDriver still in use.");
        return false;
    }
    if (released->device) {
        released->device->close();
        VORN_DEBUG(Logger::get(), "PolyDriver closed.");
    }
    return true;
}

bool PolyDriver::link(PolyDriver& other) {
    if (isOpen() || !other.isOpen()) {
        return false;
    }
    holding = other.holding;
    return true;
}

DeviceDriver* PolyDriver::take() { return holding.use_count() == 1 ? holding->device.release() : nullptr; }

} // namespace vorn::dev
