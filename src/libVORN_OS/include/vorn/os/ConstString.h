#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vorn::os {

/// The text that public interfaces give back: a standard string that can also be made from a null pointer.
class ConstString : public std::string {
public:
    ConstString() = default;
    ConstString(const char* text) : std::string(text != nullptr ? text : "") {}
    ConstString(std::string text) : std::string(std::move(text)) {}
    ConstString(std::string_view text) : std::string(text) {}
};

} // namespace vorn::os
