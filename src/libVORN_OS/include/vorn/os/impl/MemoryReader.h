#pragma once

#include <vorn/os/impl/StreamConnectionReader.h>

#include <string>
#include <utility>

namespace vorn::os::impl {

/// A reader over one message held in memory. The message can have no reply.
class MemoryReader final : public StreamConnectionReader {
public:
    explicit MemoryReader(std::string message, bool textMode = false) : stream(std::move(message)) {
        reset(stream, nullptr, Route(), stream.toString().size(), textMode);
    }

private:
    StringInputStream stream;
};

} // namespace vorn::os::impl
