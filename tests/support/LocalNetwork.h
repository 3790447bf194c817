#pragma once

#include <vorn/os/Network.h>

namespace vorn::test {

/// Lets the ports of this process find each other by name, without a name server. Declare it before them.
class LocalNetwork {
public:
    LocalNetwork() : wasLocal(os::Network::setLocalMode(true)) {}
    ~LocalNetwork() { os::Network::setLocalMode(wasLocal); }
    LocalNetwork(const LocalNetwork&) = delete;
    LocalNetwork& operator=(const LocalNetwork&) = delete;

private:
    const bool wasLocal;
};

} // namespace vorn::test
