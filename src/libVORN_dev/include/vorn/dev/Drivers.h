#pragma once

#include <vorn/dev/DriverCreator.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vorn::dev {

/// The device factory: the kinds of device that can be opened by name, in the order they were added.
/// Threads may look entries up side by side while nobody adds or removes one.
class Drivers {
public:
    /// The process's factory, which starts with the built-in kinds. Its entries are deleted when the process ends.
    static Drivers& get();

    /// Appends an entry and takes it over. An earlier entry of the same name hides it. Null is ignored.
    void add(DriverCreator* creator);
    /// The first entry of exactly that name, or null.
    DriverCreator* find(std::string_view name) const;
    /// Deletes every entry of that name. Always gives false.
    bool remove(std::string_view name);
    /// Deletes that one entry, if it is still there.
    void removeEntry(const DriverCreator* creator);

    /// Opens a device as `PolyDriver` does, for the caller to close and delete. Null when it does not open, or when
    /// the name stands for a device that already has a holder: share that one through a `PolyDriver`.
    DeviceDriver* open(os::Searchable& config);

    /// One line per entry.
    os::ConstString toString() const;

private:
    Drivers() { init(); }

    /// Adds the built-in kinds.
    void init();
    void removeIf(const std::function<bool(const DriverCreator&)>& isDoomed);

    std::vector<std::unique_ptr<DriverCreator>> creators;
};

} // namespace vorn::dev
