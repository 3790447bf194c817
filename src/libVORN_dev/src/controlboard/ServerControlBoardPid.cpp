/*
 * Passes the PID calls on to the subdevice's PID interface, which may be missing even on a board
 * that opened, since opening asks only for position or velocity control. Setters and commands
 * return the outcome of the call alone, while getters also hand over their output and its length,
 * so that it can be cleared when the device is not reached. No gains, references or limits are
 * kept here: they live in the device.
 */
#include <vorn/dev/ServerControlBoard.h>

namespace vorn::dev {

// IPidControl

bool ServerControlBoard::setPid(int j, const Pid& pid) {
    return reach(pidIface, [&](IPidControl& d) { return d.setPid(j, pid); });
}
// The array goes to the device in one call, without a loop over axes, so what happens to the other
// axes when one is refused is up to the device.
bool ServerControlBoard::setPids(const Pid* pids) {
    return reach(pidIface, [&](IPidControl& d) { return d.setPids(pids); });
}
bool ServerControlBoard::setReference(int j, double reference) {
    return reach(pidIface, [&](IPidControl& d) { return d.setReference(j, reference); });
}
bool ServerControlBoard::setReferences(const double* references) {
    return reach(pidIface, [&](IPidControl& d) { return d.setReferences(references); });
}
bool ServerControlBoard::setErrorLimit(int j, double limit) {
    return reach(pidIface, [&](IPidControl& d) { return d.setErrorLimit(j, limit); });
}
bool ServerControlBoard::setErrorLimits(const double* limits) {
    return reach(pidIface, [&](IPidControl& d) { return d.setErrorLimits(limits); });
}
bool ServerControlBoard::getError(int j, double* error) {
    return reachOrClear(pidIface, error, 1, [&](IPidControl& d) { return d.getError(j, error); });
}
// The length is the axis count learned at opening, so the caller's array must have room for that
// many values.
bool ServerControlBoard::getErrors(double* errors) {
    return reachOrClear(pidIface, errors, axisCount, [&](IPidControl& d) { return d.getErrors(errors); });
}
bool ServerControlBoard::getOutput(int j, double* output) {
    return reachOrClear(pidIface, output, 1, [&](IPidControl& d) { return d.getOutput(j, output); });
}
bool ServerControlBoard::getOutputs(double* outputs) {
    return reachOrClear(pidIface, outputs, axisCount, [&](IPidControl& d) { return d.getOutputs(outputs); });
}
// Clearing works on whole Pid values as well as on numbers: the 1 counts one Pid, not the numbers
// inside it.
bool ServerControlBoard::getPid(int j, Pid* pid) {
    return reachOrClear(pidIface, pid, 1, [&](IPidControl& d) { return d.getPid(j, pid); });
}
bool ServerControlBoard::getPids(Pid* pids) {
    return reachOrClear(pidIface, pids, axisCount, [&](IPidControl& d) { return d.getPids(pids); });
}
bool ServerControlBoard::getReference(int j, double* reference) {
    return reachOrClear(pidIface, reference, 1, [&](IPidControl& d) { return d.getReference(j, reference); });
}
bool ServerControlBoard::getReferences(double* references) {
    return reachOrClear(pidIface, references, axisCount, [&](IPidControl& d) { return d.getReferences(references); });
}
bool ServerControlBoard::getErrorLimit(int j, double* limit) {
    return reachOrClear(pidIface, limit, 1, [&](IPidControl& d) { return d.getErrorLimit(j, limit); });
}
bool ServerControlBoard::getErrorLimits(double* limits) {
    return reachOrClear(pidIface, limits, axisCount, [&](IPidControl& d) { return d.getErrorLimits(limits); });
}
// Like the enable, disable and offset calls, this has no output, so the result is the only sign
// that it did not reach the device.
bool ServerControlBoard::resetPid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.resetPid(j); });
}
bool ServerControlBoard::disablePid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.disablePid(j); });
}
bool ServerControlBoard::enablePid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.enablePid(j); });
}
bool ServerControlBoard::setOffset(int j, double offset) {
    return reach(pidIface, [&](IPidControl& d) { return d.setOffset(j, offset); });
}

} // namespace vorn::dev
