#pragma once

#include <vorn/os/impl/OutputStream.h>

#include <string>

namespace vorn::os::impl {

/// Collects what is written in a text.
class StringOutputStream final : public OutputStream {
public:
    const std::string& toString() const { return text; }

    using OutputStream::write;
    void write(std::string_view block) override { text += block; }
    void close() override {}
    bool isOk() const override { return true; }

private:
    std::string text;
};

} // namespace vorn::os::impl
