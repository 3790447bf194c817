#pragma once

namespace vorn::os {

class ConnectionReader;

/// Something that reads itself from a message.
class PortReader {
public:
    virtual ~PortReader() = default;

    /// Gives false when the message is not one that this object can take.
    virtual bool read(ConnectionReader& reader) = 0;
};

} // namespace vorn::os
