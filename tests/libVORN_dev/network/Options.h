#pragma once

#include <vorn/os/Property.h>

#include <string>

namespace vorn::test {

/// A device's options, from their text.
inline os::Property config(const std::string& text) {
    os::Property property;
    property.fromString(text);
    return property;
}

} // namespace vorn::test
