/*
 * Writes and reads a PID record as a list of gains in a fixed order.
 */
#include <vorn/dev/impl/PidWire.h>

namespace vorn::dev::impl {

void addPid(os::Bottle& bottle, const Pid& pid) {
    os::Bottle& list = bottle.addList();
    // readPid reads by index, so both orders must change together: max_int is at 3, scale at 6.
    for (const double gain : {pid.kp, pid.kd, pid.ki, pid.max_int, pid.max_output, pid.offset, pid.scale}) {
        list.addDouble(gain);
    }
}

Pid readPid(const os::Bottle& list) {
    Pid pid;
    pid.kp = list.get(0).asDouble();
    pid.kd = list.get(1).asDouble();
    pid.ki = list.get(2).asDouble();
    pid.max_int = list.get(3).asDouble();
    pid.max_output = list.get(4).asDouble();
    pid.offset = list.get(5).asDouble();
    pid.scale = list.get(6).asDouble();
    return pid;
}

} // namespace vorn::dev::impl
