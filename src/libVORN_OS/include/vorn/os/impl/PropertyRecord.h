#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::os::impl {

/// The values of one property of a port name, in order. A plain value.
class PropertyRecord {
public:
    void clear() { values.clear(); }
    void add(std::string value) { values.push_back(std::move(value)); }

    bool check(std::string_view value) const;
    /// The values that begin with the prefix, separated by blanks.
    std::string match(std::string_view prefix) const;
    std::string toString() const { return match({}); }

private:
    std::vector<std::string> values;
};

} // namespace vorn::os::impl
