#pragma once

#include <vorn/dev/Pid.h>
#include <vorn/os/Bottle.h>

namespace vorn::dev::impl {

/// The number of gains of a PID record on the wire.
constexpr int kPidWireSize = 7;

/// Appends the gains as the nested list (kp kd ki max_int max_output offset scale): on the wire the scale comes last.
void addPid(os::Bottle& bottle, const Pid& pid);
/// The record in such a list; missing gains are 0.
Pid readPid(const os::Bottle& list);

} // namespace vorn::dev::impl
