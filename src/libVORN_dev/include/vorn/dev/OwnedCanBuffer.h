#pragma once

#include <vorn/dev/ICanBufferFactory.h>

namespace vorn::dev {

/// A `CanBuffer` that goes back to its factory, which must outlive it, when it is destroyed.
class OwnedCanBuffer : public CanBuffer {
public:
    OwnedCanBuffer(ICanBufferFactory& factory, int elements)
        : CanBuffer(factory.createBuffer(elements)), factory(factory) {}
    ~OwnedCanBuffer() { factory.destroyBuffer(*this); }
    OwnedCanBuffer(const OwnedCanBuffer&) = delete;
    OwnedCanBuffer& operator=(const OwnedCanBuffer&) = delete;

private:
    ICanBufferFactory& factory;
};

} // namespace vorn::dev
