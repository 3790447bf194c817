#pragma once

#include <vorn/os/ConnectionReader.h>
#include <vorn/os/PortInfo.h>
#include <vorn/os/impl/OutputStream.h>
#include <vorn/os/impl/Route.h>

#include <string>
#include <string_view>

namespace vorn::os::impl {

class PortCoreUnit;

/// What a connection may ask of its port, from the connection's thread. `id` is the connection that asks, and `os` is
/// where a text answer goes; either may be null. Unless they are overridden, the commands only log that they were
/// given.
class PortManager {
public:
    virtual ~PortManager() = default;

    /// Sends output to `dest` too, in place of any earlier connection there.
    virtual void addOutput(std::string_view dest, PortCoreUnit* id, OutputStream* os);
    virtual void removeInput(std::string_view src, PortCoreUnit* id, OutputStream* os);
    virtual void removeOutput(std::string_view dest, PortCoreUnit* id, OutputStream* os);
    /// Removes the inputs on a route that are older than `id`, and tells whether there were any.
    virtual bool removeIO(const Route& route, PortCoreUnit* id);
    virtual void describe(PortCoreUnit* id, OutputStream* os);

    /// Hands a data message to the port's owner.
    virtual bool readBlock(ConnectionReader& reader, PortCoreUnit* id, OutputStream* os);
    /// Reads and answers an administrative message.
    virtual bool adminBlock(ConnectionReader& reader, PortCoreUnit* id, OutputStream* os);

    virtual std::string getName() const = 0;
    virtual void setEnvelope(std::string_view text) = 0;
    virtual void report(const PortInfo& info) = 0;
};

} // namespace vorn::os::impl
