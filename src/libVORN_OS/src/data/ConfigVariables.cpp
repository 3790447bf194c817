#include "ConfigReader.h"

#include <vorn/os/Environment.h>
#include <vorn/os/impl/BottleImpl.h>

#include <cctype>

namespace vorn::os::impl {
namespace {

constexpr std::size_t kMaxGrowth = std::size_t{1} << 20;

/// Takes a variable's name, with its brackets, off the front of `rest`, which starts after the '$'.
std::string takeName(std::string_view& rest) {
    std::string name;
    bool braced = false;
    for (; !rest.empty(); rest.remove_prefix(1)) {
        const char c = rest.front();
        if (c == '\\' && rest.size() > 1) {
            rest.remove_prefix(1);
            name += rest.front();
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            name += c;
        } else if (name.empty() && (c == '(' || c == '{')) {
            braced = true;
        } else {
            break;
        }
    }
    if (braced && (rest.starts_with(')') || rest.starts_with('}'))) {
        rest.remove_prefix(1);
    }
    return name;
}

std::string valueOf(const std::string& name, const Searchable& env, const Searchable& property) {
    std::string value = getEnvironmentVariable(name);
    for (const Searchable* source : {&env, &property}) {
        if (value.empty()) {
            BottleImpl::printBare(source->find(name), value, BottleImpl::Precision::exact);
        }
    }
    return value.empty() && name == "__VORN__" ? "1" : value;
}

} // namespace

std::optional<std::string> expandVariables(std::string_view text, const Searchable& env, const Searchable& property) {
    std::string expanded;
    for (std::string_view rest = text; !rest.empty();) {
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c == '$') {
            expanded += escapeBackslashes(valueOf(takeName(rest), env, property));
            if (expanded.size() > text.size() + kMaxGrowth) {
                return std::nullopt;
            }
            continue;
        }
        expanded += c;
        if (c == '\\' && !rest.empty()) {
            expanded += rest.front();
            rest.remove_prefix(1);
        }
    }
    return expanded;
}

std::string escapeBackslashes(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        escaped.append(c == '\\' ? 2 : 1, c);
    }
    return escaped;
}

} // namespace vorn::os::impl
