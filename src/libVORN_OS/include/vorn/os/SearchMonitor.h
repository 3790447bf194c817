#pragma once

#include <vorn/os/ConstString.h>

#include <memory>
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
    SearchMonitor() = default;
    virtual ~SearchMonitor() = default;
    SearchMonitor(const SearchMonitor&) = delete;
    SearchMonitor& operator=(const SearchMonitor&) = delete;

    /// `context` names the object that was searched: the root's context, then the keys of its groups, joined by dots.
    virtual void report(const SearchReport& report, std::string_view context) = 0;

private:
    friend class Searchable;

    /// Owns nothing. Through it, the objects that are watched, and their groups, learn that the monitor is gone.
    const std::shared_ptr<SearchMonitor> lifeline{this, [](SearchMonitor*) {}};
};

} // namespace vorn::os
