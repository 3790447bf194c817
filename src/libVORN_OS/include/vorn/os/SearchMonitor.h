#pragma once

#include <vorn/os/ConstString.h>

#include <string_view>

namespace vorn::os {

/// One event of a lookup: the comment that came with it, the default that was offered, or what was found.
struct SearchReport {
    ConstString key = "?";
    ConstString value = {};
    bool isFound = false;
    bool isGroup = false;
    bool isComment = false;
    bool isDefault = false;
};

/// Is told of every lookup in a `Searchable`, on the thread that makes it.
class SearchMonitor {
public:
    virtual ~SearchMonitor() = default;

    /// `context` names the object that was searched: the root's context, then the keys of its groups, joined by dots.
    virtual void report(const SearchReport& report, std::string_view context) = 0;
};

} // namespace vorn::os
