#pragma once

#include <vorn/os/Value.h>

#include <string>

/// What the runner's client, server and starting of programs share.
namespace vorn::os::impl::ProcessRunner {

inline constexpr int kTerminateSignal = 15;

/// How long a relayed program's ports may take to connect to its console's, in seconds: the server waits that long
/// for them, and the console as long before it takes what is typed.
inline constexpr double kRelayPatience = 20;

/// The variable that makes "readwrite" a console's relay, in the environment of the consoles that the runner opens.
inline constexpr const char* kConsoleSetting = "VORN_RUN_CONSOLE";

/// The name that the runner server registered, to which requests' "on" and "stdio" are compared.
std::string& serverPortName();

/// The text of an option's value: a tag given as a number is still a tag.
inline std::string textOf(const Value& value) {
    return value.isString() ? std::string(value.asString()) : value.toString();
}

} // namespace vorn::os::impl::ProcessRunner
