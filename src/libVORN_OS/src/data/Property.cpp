#include <vorn/os/Property.h>

#include "ConfigReader.h"

#include <vorn/os/impl/BottleImpl.h>

#include <cstdlib>
#include <utility>

namespace vorn::os {
namespace {

/// An argument that is exactly one token is of that token's kind. Any other is a string, and a backslash is
/// never an escape, so that a path arrives as it was typed.
void addArgument(Bottle& group, std::string_view argument) {
    const std::string text = impl::escapeBackslashes(argument);
    const Bottle tokens(text);
    if (tokens.size() > 1 || !impl::BottleImpl::isComplete(text)) {
        group.addString(argument);
    } else {
        group.append(tokens);
    }
}

/// A character that is no hexadecimal digit counts as 0.
int hexValue(char digit) {
    const char text[] = {digit, '\0'};
    return static_cast<int>(std::strtol(text, nullptr, 16));
}

} // namespace

void Property::put(std::string_view key, const ConstString& text) { put(key, Value::makeString(text)); }

void Property::put(std::string_view key, const Value& value) { put(key, value.clone()); }

void Property::put(std::string_view key, Value* value) {
    Bottle group;
    group.addString(key);
    group.add(value);
    putGroup(std::move(group));
}

void Property::putGroup(Bottle group) {
    std::string key = group.get(0).toString();
    table.insert_or_assign(std::move(key), std::move(group));
}

void Property::remove(std::string_view key) { table.erase(std::string(key)); }

bool Property::fromString(std::string_view text, bool wipe) {
    Bottle groups;
    const bool ok = groups.fromString(text);
    fromSearchable(groups, wipe);
    return ok;
}

void Property::fromSearchable(const Searchable& source, bool wipe) {
    const Bottle groups = source.toBottle();
    if (wipe) {
        table.clear();
    }
    for (int i = 0; i < groups.size(); ++i) {
        if (Bottle* const group = groups.get(i).asList()) {
            putGroup(std::move(*group));
        }
    }
}

void Property::fromCommandLine(int argc, const char* const* argv, bool skipFirst, bool wipe) {
    constexpr std::string_view kDashes = "--";
    Bottle groups;
    Bottle* group = nullptr;
    for (int i = skipFirst ? 1 : 0; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with(kDashes)) {
            argument.remove_prefix(kDashes.size());
            group = argument.empty() ? nullptr : &groups.addList();
        }
        if (group != nullptr) {
            addArgument(*group, argument);
        }
    }
    fromSearchable(groups, wipe);
}

void Property::fromQueryString(std::string_view text, bool wipe) {
    if (wipe) {
        table.clear();
    }
    std::string key;
    std::string token;
    int digitsPending = 0;
    unsigned code = 0;
    for (const char c : std::string(text) + '&') {
        if (c == '%') {
            digitsPending = 2;
        } else if (c == '&') {
            if (!key.empty() && !token.empty()) {
                put(key, token);
            }
            key.clear();
            token.clear();
        } else if (c == '=') {
            key = std::exchange(token, {});
        } else if (c == '?') {
            token.clear();
        } else if (digitsPending > 0) {
            code = code * 16 + hexValue(c);
            if (--digitsPending == 0) {
                token += static_cast<char>(code);
            }
        } else {
            token += c == '+' ? ' ' : c;
        }
    }
}

bool Property::fromConfigFile(std::string_view fileName, const Searchable& env, bool wipe) {
    return impl::readConfigFile(*this, fileName, env, wipe);
}

bool Property::fromConfig(std::string_view text, const Searchable& env, bool wipe) {
    return impl::readConfigText(*this, text, env, wipe);
}

Bottle& Property::groupOf(std::string_view key) const {
    const auto entry = table.find(key);
    return entry != table.end() ? entry->second : Bottle::getNullBottle();
}

bool Property::check(std::string_view key) const {
    const bool found = table.contains(key);
    if (getMonitor() != nullptr) {
        reportToMonitor({.key = key, .isFound = found});
    }
    return found;
}

Value& Property::find(std::string_view key) const {
    const Bottle& group = groupOf(key);
    if (getMonitor() != nullptr) {
        reportToMonitor({.key = key, .value = group.get(1).toString(), .isFound = !group.isNull()});
    }
    return group.get(1);
}

Bottle& Property::findGroup(std::string_view key) const {
    Bottle& group = groupOf(key);
    reportGroup(key, group);
    return group;
}

ConstString Property::toString() const { return toBottle().toString(); }

Bottle Property::toBottle() const {
    Bottle groups;
    for (const auto& [key, group] : table) {
        groups.addList() = group;
    }
    return groups;
}

bool Property::read(ConnectionReader& reader) {
    Bottle groups;
    if (!groups.read(reader)) {
        return false;
    }
    fromSearchable(groups);
    return true;
}

bool Property::write(ConnectionWriter& writer) { return toBottle().write(writer); }

} // namespace vorn::os
