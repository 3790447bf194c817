#include "sniffer/SnifferParameters.h"

#include <vorn/os/Property.h>

#include <cstdio>

namespace vorn::dev {

std::optional<SnifferParameters> SnifferParameters::read(const os::Searchable& config) {
    os::Property options;
    options.fromSearchable(config);
    if (!options.check("GENERAL")) {
        std::fputs("Cannot understand configuration parameters\n", stderr);
        return std::nullopt;
    }
    const os::Bottle& general = options.findGroup("GENERAL");
    const os::Bottle& can = options.findGroup("CAN");

    SnifferParameters parameters;
    motion::BoardLayout& layout = parameters.layout;
    if (!layout.setJoints(general.find("Joints").asInt()) || !layout.setAddresses(can.findGroup("CanAddresses")) ||
        !layout.setAxisMap(general.findGroup("AxisMap"))) {
        return std::nullopt;
    }
    layout.angleToEncoder = layout.valuesOf(general.findGroup("Encoder"));
    layout.zeros = layout.valuesOf(general.findGroup("Zeros"));
    parameters.networkN = can.find("CanDeviceNum").asInt();
    parameters.polling = std::chrono::milliseconds(can.find("CanPollingInterval").asInt());
    parameters.verbose = general.find("Verbose").asInt() == 1;
    return parameters;
}

} // namespace vorn::dev
