#pragma once

#include <vorn/os/Portable.h>

namespace vorn::os {

namespace impl {
/// Moves two objects as a list of two elements.
bool readPair(ConnectionReader& reader, PortReader& head, PortReader& body);
bool writePair(ConnectionWriter& writer, PortWriter& head, PortWriter& body);
} // namespace impl

/// A message of two parts, such as a command and its data. It travels as a bottle of two lists.
template <typename Head, typename Body>
class PortablePair : public Portable {
public:
    Head head;
    Body body;

    bool read(ConnectionReader& reader) override { return impl::readPair(reader, head, body); }
    bool write(ConnectionWriter& writer) override { return impl::writePair(writer, head, body); }

    void onWriteComplete() override {
        head.onWriteComplete();
        body.onWriteComplete();
    }
};

} // namespace vorn::os
