#include <vorn/dev/DeviceGroup.h>

#include <vorn/dev/Drivers.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Bottle.h>
#include <vorn/os/Lock.h>

#include <cstdio>

namespace vorn::dev {
namespace {

/// The factory entry that stands for an open part, of which it is one more holder.
class LinkCreator : public DriverCreator {
public:
    LinkCreator(std::string_view name, PolyDriver& part) : name(name) { holder.link(part); }

    os::ConstString toString() const override { return name; }
    DeviceDriver* create() override { return holder.view<DeviceDriver>(); }
    os::ConstString getName() const override { return name; }
    os::ConstString getWrapper() const override { return "(link)"; }
    os::ConstString getCode() const override { return "LinkCreator"; }
    PolyDriver* getOwner() override { return &holder; }

private:
    os::ConstString name;
    PolyDriver holder;
};

} // namespace

struct DeviceGroup::Part {
    os::ConstString name;
    PolyDriver driver;
    /// Null unless the device has to be stepped.
    IService* driven = nullptr;
    /// The factory owns it.
    const DriverCreator* link = nullptr;
};

DeviceGroup::DeviceGroup() = default;

DeviceGroup::~DeviceGroup() { removeParts(); }

bool DeviceGroup::open(os::Searchable& config) {
    if (!config.check("part", "a list of section names, with each section containing a device")) {
        return false;
    }
    const os::Bottle names = config.findGroup("part").tail();
    std::puts("Hmm, seems to be an assembly");
    std::printf("Assembly of: %s\n", names.toString().c_str());
    for (int i = 0; i < names.size(); ++i) {
        const os::ConstString name = names.get(i).toString();
        os::Bottle& section = config.findGroup(name);
        std::printf("  %s -> %s\n", name.c_str(), section.toString().c_str());
        if (!addPart(name, section)) {
            closeGroup();
            return false;
        }
    }
    return true;
}

bool DeviceGroup::addPart(std::string_view name, os::Searchable& options) {
    auto part = std::make_unique<Part>();
    part->name = name;
    if (!part->driver.open(options)) {
        return false;
    }
    auto* const service = part->driver.view<IService>();
    if (service != nullptr && service->startService()) {
        std::puts("group: service backgrounded");
    } else {
        part->driven = service;
    }
    auto* const link = new LinkCreator(name, part->driver);
    part->link = link;
    Drivers::get().add(link);

    const os::Lock lock(mutex);
    parts.push_back(std::move(part));
    return true;
}

bool DeviceGroup::close() {
    std::puts("Devices closing");
    closeGroup();
    return true;
}

void DeviceGroup::closeGroup() {
    std::puts("*** Device group closing");
    removeParts();
    std::puts("*** Device group closed");
}

void DeviceGroup::removeParts() {
    const os::Lock lock(mutex);
    for (auto& part : parts) {
        std::printf("*** Removing %s\n", part->name.c_str());
        // Not by name, which may also be that of a kind of device, or of another group's part.
        Drivers::get().removeEntry(part->link);
        part.reset();
    }
    parts.clear();
}

bool DeviceGroup::updateService() {
    const os::Lock lock(mutex);
    for (const auto& part : parts) {
        if (part->driven != nullptr) {
            part->driven->updateService();
        }
    }
    return true;
}

} // namespace vorn::dev
