#include <vorn/os/impl/PropertyRecord.h>

#include <algorithm>

namespace vorn::os::impl {

bool PropertyRecord::check(std::string_view value) const { return std::ranges::find(values, value) != values.end(); }

std::string PropertyRecord::match(std::string_view prefix) const {
    std::string text;
    for (const std::string& value : values) {
        if (value.starts_with(prefix)) {
            text += text.empty() ? "" : " ";
            text += value;
        }
    }
    return text;
}

} // namespace vorn::os::impl
