#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/Contact.h>

#include <string_view>

namespace vorn::os {

class PortReader;
class PortWriter;

/// Starts the middleware in a process, and works on ports by name. An instance only marks the middleware's lifetime.
/// Any thread may call the operations: each makes a connection of its own.
class Network {
public:
    Network() { init(); }
    virtual ~Network() = default;

    /// Applies VORN_VERBOSE and asks for the finest timer, before any port is opened. Only the first call in a process
    /// does so; the others change nothing.
    static void init();

    /// Where a port is registered; invalid when the name server does not know it.
    static Contact queryName(std::string_view name);
    /// The namespace, which is the name of the name server's own port.
    static ConstString getNameServerName();
    /// The configured address of the name server, whether or not one answers there.
    static Contact getNameServerContact();
    /// Whether a name server answers for this namespace.
    static bool checkNetwork();

    /// Asks the source to add an output to the target. An empty or null carrier leaves the choice to the source.
    static bool connect(std::string_view source, std::string_view target, std::string_view carrier = {},
                        bool quiet = true);
    static bool connect(std::string_view source, std::string_view target, const char* carrier, bool quiet = true) {
        return connect(source, target, std::string_view(carrier == nullptr ? "" : carrier), quiet);
    }
    /// Asks the source to drop its output to the target. True means that the request was delivered.
    static bool disconnect(std::string_view source, std::string_view target, bool quiet = true);
    /// Whether the source lists an output to the target, spelt exactly so.
    static bool isConnected(std::string_view source, std::string_view target, bool quiet = true);

    /// Sends one message, as text, to a port's owner or, with `admin`, to the port itself. True means that it was
    /// delivered; `reply` is left alone when the port has none.
    static bool write(const Contact& contact, PortWriter& cmd, PortReader& reply, bool admin = false,
                      bool quiet = false);
    static bool write(std::string_view portName, PortWriter& cmd, PortReader& reply);

    /// In local mode names are kept inside the process, and no name server is needed. Gives the previous setting.
    static bool setLocalMode(bool flag);

    static ConstString withLeadingSlash(std::string_view name);
};

} // namespace vorn::os
