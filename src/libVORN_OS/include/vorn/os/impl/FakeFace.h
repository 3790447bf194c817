#pragma once

#include <vorn/os/impl/Face.h>

namespace vorn::os::impl {

/// The face for addresses with the carrier "fake". Its connections end in memory, and it cannot accept any.
class FakeFace final : public Face {
public:
    bool open(const Address& /*address*/) override { return true; }
    void close() override {}
    /// Ends the process.
    std::unique_ptr<InputProtocol> read() override;
    std::unique_ptr<OutputProtocol> write(const Address& address) override;
};

} // namespace vorn::os::impl
