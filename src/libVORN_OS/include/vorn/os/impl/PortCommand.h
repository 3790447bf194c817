#pragma once

#include <vorn/os/Portable.h>

#include <string>
#include <string_view>

namespace vorn::os::impl {

/// What precedes each message to a port and says what it is: a key such as 'd', or with key 0 a text such as "do"
/// or "/target". A plain value.
class PortCommand final : public Portable {
public:
    PortCommand() = default;
    PortCommand(char key, std::string_view text) : key(key), text(text) {}

    /// After a `read`, the first character of a text counts as the key.
    char getKey() const { return key; }
    const std::string& getText() const { return text; }

    bool read(ConnectionReader& reader) override;
    bool write(ConnectionWriter& writer) override;

private:
    char key = 0;
    std::string text;
};

} // namespace vorn::os::impl
