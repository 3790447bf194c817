#pragma once

#include <vorn/os/Property.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::os::impl {

// What stands behind `Property::fromConfigFile` and `Property::fromConfig`.
bool readConfigFile(Property& target, std::string_view fileName, const Searchable& env, bool wipe);
bool readConfigText(Property& target, std::string_view text, const Searchable& env, bool wipe);

/// Replaces $NAME, ${NAME} and $(NAME) by the environment variable of that name, or else by its value in `env`, or else
/// in `property`. Gives nothing when the text grows beyond all reason, as variables made of each other let it.
std::optional<std::string> expandVariables(std::string_view text, const Searchable& env, const Searchable& property);

/// Doubles every backslash, so that the text comes out of the bottle parser as it is.
std::string escapeBackslashes(std::string_view text);

} // namespace vorn::os::impl
