#include <vorn/dev/impl/Subdevice.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Property.h>

#include <cstdio>

namespace vorn::dev::impl {

bool openSubdevice(PolyDriver& driver, const os::Searchable& config, std::string_view key) {
    const os::Value& value = config.find(key);
    if (value.isString()) {
        os::Property options;
        options.fromString(config.toString());
        options.setMonitor(config.getMonitor(), key);
        for (const std::string_view dropped : {key, std::string_view("subdevice"), std::string_view("wrapped")}) {
            options.remove(dropped);
        }
        options.put("device", value.asString());
        driver.open(options);
    } else {
        os::Bottle options = config.findGroup(key).tail();
        driver.open(options);
    }
    if (!driver.isOpen()) {
        std::printf("cannot make <%s>\n", value.toString().c_str());
        return false;
    }
    return true;
}

} // namespace vorn::dev::impl
