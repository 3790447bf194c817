#pragma once

#include <vorn/os/Value.h>

#include <string>

/// What the runner's client, server and starting of programs share.
namespace vorn::os::impl::ProcessRunner {

inline constexpr int kTerminateSignal = 15;

/// The name that the runner server registered, to which requests' "on" and "stdio" are compared.
std::string& serverPortName();

/// The text of an option's value: a tag given as a number is still a tag.
inline std::string textOf(const Value& value) {
    return value.isString() ? std::string(value.asString()) : value.toString();
}

} // namespace vorn::os::impl::ProcessRunner
