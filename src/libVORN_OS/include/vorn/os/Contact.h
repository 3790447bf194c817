#pragma once

#include <vorn/os/ConstString.h>

namespace vorn::os {

class Searchable;

/// How to reach a port: its name and, once known, its carrier, host and port number. A plain value.
class Contact {
public:
    static Contact byName(ConstString name);
    /// From the options "name", "carrier", "ip" and "port_number".
    static Contact byConfig(const Searchable& config);
    static Contact invalid() { return {}; }

    // Each gives a changed copy.
    [[nodiscard]] Contact addCarrier(ConstString newCarrier) const;
    [[nodiscard]] Contact addSocket(ConstString newCarrier, ConstString newHost, int newPort) const;

    ConstString getName() const { return name; }
    ConstString getHost() const { return host; }
    ConstString getCarrier() const { return carrier; }
    int getPort() const { return port; }

    /// Whether the port number is known.
    bool isValid() const { return port >= 0; }

    /// Such as "tcp://camera", or "/camera" without a carrier.
    ConstString toString() const;

private:
    ConstString name;
    ConstString host;
    ConstString carrier;
    int port = -1;
};

} // namespace vorn::os
