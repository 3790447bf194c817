#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/Vocab.h>

namespace vorn::os {

/// One fact about a port: a line of its description, or a connection that was made or dropped. A plain value.
struct PortInfo {
    enum Tag : int {
        PORTINFO_NULL = 0,
        PORTINFO_CONNECTION = Vocab::encode("conn"),
        PORTINFO_MISC = Vocab::encode("misc")
    };

    int tag = PORTINFO_NULL;
    /// Whether the connection leads into the port.
    bool incoming = false;
    /// False for a connection that was dropped.
    bool created = true;
    ConstString portName;
    ConstString sourceName;
    ConstString targetName;
    ConstString carrierName;
    /// The same, for people.
    ConstString message = "no information";
};

} // namespace vorn::os
