#include <vorn/os/Searchable.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/Text.h>

namespace vorn::os {

bool Searchable::check(std::string_view key, const char* comment) const {
    reportComment(key, comment);
    return check(key);
}

Bottle& Searchable::findGroup(std::string_view key, const char* comment) const {
    reportComment(key, comment);
    return findGroup(key);
}

bool Searchable::check(std::string_view key, Value*& result, const char* comment) const {
    reportComment(key, comment);
    Value& found = find(key);
    if (found.isNull()) {
        return false;
    }
    result = &found;
    return true;
}

Value Searchable::check(std::string_view key, const Value& fallback, const char* comment) const {
    reportComment(key, comment);
    if (getMonitor() != nullptr) {
        reportToMonitor({.key = key, .value = fallback.toString(), .isDefault = true});
    }
    const Value& found = find(key);
    return found.isNull() ? fallback : found;
}

Bottle Searchable::toBottle() const { return Bottle(toString()); }

void Searchable::setMonitor(SearchMonitor* monitor, std::string_view context) {
    watch = std::make_unique<Watch>(Watch{monitor != nullptr ? monitor->lifeline : nullptr, context});
}

void Searchable::reportToMonitor(const SearchReport& report) const {
    if (SearchMonitor* monitor = getMonitor()) {
        monitor->report(report, watch->context);
    }
}

void Searchable::reportGroup(std::string_view key, Bottle& group) const {
    if (getMonitor() != nullptr) {
        reportToMonitor({.key = key, .value = group.toString(), .isFound = !group.isNull(), .isGroup = true});
        group.setMonitor(getMonitor(), impl::concat(getContext(), '.', key));
    }
}

void Searchable::reportComment(std::string_view key, const char* comment) const {
    if (getMonitor() != nullptr && comment != nullptr) {
        reportToMonitor({.key = key, .value = comment, .isComment = true});
    }
}

} // namespace vorn::os
