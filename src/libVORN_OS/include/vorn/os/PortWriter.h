#pragma once

namespace vorn::os {

class ConnectionWriter;

/// Something that writes itself into a message. A port may call `write` once for each of its outputs, from
/// several threads at once, so `write` must not change the object.
class PortWriter {
public:
    virtual ~PortWriter() = default;

    virtual bool write(ConnectionWriter& writer) = 0;

    /// Every output has finished with the object.
    virtual void onWriteComplete() {}

    /// The object is about to be sent.
    virtual void onWriteStart() {}
};

} // namespace vorn::os
