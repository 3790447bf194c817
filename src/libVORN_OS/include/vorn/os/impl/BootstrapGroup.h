#pragma once

#include <vorn/os/impl/DgramTwoWayStream.h>

#include <string>
#include <string_view>

namespace vorn::os::impl {

/// A seat in the fixed multicast group on which name servers are sought. Whatever a member says, all members hear,
/// itself included. For one thread at a time, except for `interrupt`.
class BootstrapGroup {
public:
    static Address getAddress() { return {"224.2.1.1", 10001, "mcast", "fallback"}; }

    void join();
    void sendLine(std::string_view text);
    /// Waits for a line. Gives the empty text for a damaged packet, and for a line past the bound of a protocol line.
    std::string readLine();

    void interrupt() { listener.interrupt(); }
    bool isOk() const { return listener.isOk() && sender.isOk(); }

private:
    DgramTwoWayStream sender;
    DgramTwoWayStream listener;
};

} // namespace vorn::os::impl
