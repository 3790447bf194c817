#include <vorn/dev/Drivers.h>

#include <vorn/dev/PolyDriver.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::dev {
namespace {

using os::impl::concat;

std::string describeWrapper(const DriverCreator& creator) {
    const os::ConstString wrapper = creator.getWrapper();
    if (wrapper.empty()) {
        return "has no network wrapper";
    }
    return wrapper == creator.getName() ? "is a network wrapper." : concat("wrapped by \"", wrapper, '"');
}

} // namespace

Drivers& Drivers::get() {
    // Only emptied at the end, never destroyed: a device that a static object holds may still remove its entries.
    static Drivers* const drivers = [] {
        auto* made = new Drivers;
        std::atexit([] { get().removeIf([](const DriverCreator&) { return true; }); });
        return made;
    }();
    return *drivers;
}

void Drivers::add(DriverCreator* creator) {
    if (creator != nullptr) {
        creators.emplace_back(creator);
    }
}

DriverCreator* Drivers::find(std::string_view name) const {
    const auto found = std::ranges::find_if(creators, [name](const auto& entry) { return entry->toString() == name; });
    return found != creators.end() ? found->get() : nullptr;
}

bool Drivers::remove(std::string_view name) {
    removeIf([name](const DriverCreator& entry) { return entry.toString() == name; });
    return false;
}

void Drivers::removeEntry(const DriverCreator* creator) {
    removeIf([creator](const DriverCreator& entry) { return &entry == creator; });
}

void Drivers::removeIf(const std::function<bool(const DriverCreator&)>& isDoomed) {
    // Deleting an entry can close a device that removes entries of its own, so the list is put in order first.
    std::vector<std::unique_ptr<DriverCreator>> doomed;
    for (auto& entry : creators) {
        if (isDoomed(*entry)) {
            doomed.push_back(std::move(entry));
        }
    }
    std::erase(creators, nullptr);
}

DeviceDriver* Drivers::open(os::Searchable& config) {
    PolyDriver driver;
    return driver.open(config) ? driver.take() : nullptr;
}

os::ConstString Drivers::toString() const {
    std::string text;
    for (const auto& entry : creators) {
        text += concat("Device \"", entry->getName(), "\", C++ class ", entry->getCode(), ", ", describeWrapper(*entry),
                       '\n');
    }
    return text;
}

} // namespace vorn::dev
