#pragma once

#include <vorn/os/impl/TwoWayStream.h>

namespace vorn::os::impl {

/// Stands in where there is no stream: reads fail and writes vanish. Any thread may call it.
class NullStream final : public TwoWayStream, public InputStream, public OutputStream {
public:
    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return address; }
    const Address& getRemoteAddress() const override { return address; }

    using InputStream::read;
    std::ptrdiff_t read(Bytes /*block*/) override { return -1; }
    using OutputStream::write;
    void write(std::string_view /*block*/) override {}

    void close() override {}
    bool isOk() const override { return false; }

private:
    Address address;
};

} // namespace vorn::os::impl
