#pragma once

#include <vorn/os/impl/OutputStream.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace vorn::os {
class Portable;
class PortReader;
} // namespace vorn::os

namespace vorn::os::impl {

/// A finished outgoing message, as a carrier sees it: a list of blocks.
class SizedWriter {
public:
    virtual ~SizedWriter() = default;

    virtual std::span<const std::string_view> blocks() const = 0;
    /// Who reads the reply; null when none is wanted.
    virtual PortReader* getReplyHandler() const = 0;
    /// The object to hand to a receiver in this process, or null.
    virtual Portable* getReference() const = 0;

    std::size_t count() const { return blocks().size(); }
    std::size_t length(std::size_t index) const { return blocks()[index].size(); }
    const char* data(std::size_t index) const { return blocks()[index].data(); }
    void write(OutputStream& stream) const { stream.writeBlocks(blocks()); }
};

} // namespace vorn::os::impl
