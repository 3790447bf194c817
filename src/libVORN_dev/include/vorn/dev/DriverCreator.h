#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/os/ConstString.h>

#include <string_view>

namespace vorn::dev {

class PolyDriver;

/// An entry of the device factory: it names a kind of device and makes one. The thread that opens a device calls it.
class DriverCreator {
public:
    virtual ~DriverCreator() = default;

    /// The text by which the entry is found.
    virtual os::ConstString toString() const = 0;
    /// A new, unopened device, which the caller owns; but see `getOwner`.
    virtual DeviceDriver* create() = 0;
    /// The value of the option "device" that asks for this kind.
    virtual os::ConstString getName() const = 0;
    /// The kind that serves this one on the network; empty when there is none.
    virtual os::ConstString getWrapper() const = 0;
    /// The name of the device's class.
    virtual os::ConstString getCode() const = 0;
    /// Of an entry that stands for a device that is already open: its holder. `create` then only lends the device.
    virtual PolyDriver* getOwner() { return nullptr; }
};

/// The entry for the devices of one class.
template <typename Device>
class DriverCreatorOf : public DriverCreator {
public:
    DriverCreatorOf(std::string_view name, std::string_view wrapper, std::string_view code)
        : name(name), wrapper(wrapper), code(code) {}

    os::ConstString toString() const override { return name; }
    DeviceDriver* create() override { return new Device; }
    os::ConstString getName() const override { return name; }
    os::ConstString getWrapper() const override { return wrapper; }
    os::ConstString getCode() const override { return code; }

private:
    os::ConstString name;
    os::ConstString wrapper;
    os::ConstString code;
};

} // namespace vorn::dev
