#pragma once

#include <vorn/dev/DeviceDriver.h>

#include <memory>

namespace vorn::dev {

/// The holder of one device, opened by name. Several can share a device; the last to close closes and deletes it.
/// Holders that share a device are opened, linked and closed by one thread at a time.
class PolyDriver : public DeviceDriver {
public:
    PolyDriver() = default;
    ~PolyDriver() override;
    PolyDriver(const PolyDriver&) = delete;
    PolyDriver& operator=(const PolyDriver&) = delete;

    /// Makes the device that the option "device" names and opens it with the options. With the option "wrapped", makes
    /// its network wrapper instead, which opens the device in turn. Gives false when this already holds a device,
    /// and when the device, directly or not, has itself as a subdevice.
    bool open(os::Searchable& config) override;
    /// Gives true when this was the last holder.
    bool close() override;

    bool isOpen() const { return view<DeviceDriver>() != nullptr; }

    /// The device as that interface; null when it does not offer it. Good while the device is held.
    template <typename Interface>
    Interface* view() const {
        return dynamic_cast<Interface*>(device());
    }

    /// Shares the other's device. Gives false when the other has none, or this already has one.
    bool link(PolyDriver& other);
    /// Hands the device over to the caller. A device that others share cannot be taken, and gives null.
    DeviceDriver* take();

private:
    struct Holding;

    DeviceDriver* device() const;
    void coreOpen(os::Searchable& config);

    /// From the first `open` or `link` until `close`.
    std::shared_ptr<Holding> holding;
};

} // namespace vorn::dev
