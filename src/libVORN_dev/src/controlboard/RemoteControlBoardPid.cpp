/*
 * Turns the PID and torque calls of the remote board into requests that start with the get or set
 * word and a code, followed by the axis and values where the call has them. The torque calls put
 * an extra word after get or set, which lets them use the same codes as the PID calls without
 * being mistaken for them. Single gains and lists of gains come back nested in a reply, so they
 * are unpacked here, while plain numbers are left to the shared helpers. The loops over axes rely
 * on axisCount, so the caller's arrays must hold at least that many entries.
 */
#include <vorn/dev/RemoteControlBoard.h>

#include "RemoteWords.h"

#include <vorn/dev/impl/PidWire.h>

namespace vorn::dev {
namespace {

using impl::RemoteWords::kGet;
using impl::RemoteWords::kSet;
using impl::RemoteWords::kTorque;
using os::Vocab::encode;

} // namespace

// IPidControl

bool RemoteControlBoard::setPid(int j, const Pid& pid) { return sendPid({kSet, Code{encode("pid")}, j}, pid); }
// Sends the gains of all axes in one request, so one exchange decides the result for the whole
// set. The array must hold axisCount entries.
bool RemoteControlBoard::setPids(const Pid* pids) {
    os::Bottle command = request({kSet, Code{encode("pids")}});
    // The gains go in a nested list after the two opening words, in axis order, so an entry's
    // place in the list tells its axis.
    os::Bottle& list = command.addList();
    for (int j = 0; j < axisCount; ++j) {
        impl::addPid(list, pids[j]);
    }
    // Needed by the exchange, but its contents are not looked at: only the success of the exchange
    // is returned.
    os::Bottle reply;
    return exchange(command, reply);
}
// For example, setReference(2, 0.5) sends the set word, the code "ref", then 2 and 0.5. The plural
// form uses "refs" and has no axis, since its values run over the axes in order.
bool RemoteControlBoard::setReference(int j, double reference) {
    return send({kSet, Code{encode("ref")}, j, reference});
}
bool RemoteControlBoard::setReferences(const double* references) {
    return send({kSet, Code{encode("refs")}, references});
}
bool RemoteControlBoard::setErrorLimit(int j, double limit) { return send({kSet, Code{encode("lim")}, j, limit}); }
bool RemoteControlBoard::setErrorLimits(const double* limits) { return send({kSet, Code{encode("lims")}, limits}); }
bool RemoteControlBoard::getError(int j, double* error) { return get({kGet, Code{encode("err")}, j}, error); }
bool RemoteControlBoard::getErrors(double* errors) { return getList({kGet, Code{encode("errs")}}, errors); }
bool RemoteControlBoard::getOutput(int j, double* output) { return get({kGet, Code{encode("out")}, j}, output); }
bool RemoteControlBoard::getOutputs(double* outputs) { return getList({kGet, Code{encode("outs")}}, outputs); }
// On failure the caller's gains are left as they were, because they are written only after the
// reply has been accepted.
bool RemoteControlBoard::getPid(int j, Pid* pid) {
    os::Bottle reply;
    if (!getPidReply({kGet, Code{encode("pid")}, j}, reply)) {
        return false;
    }
    *pid = impl::readPid(*reply.get(2).asList());
    return true;
}
// Gains are written as the list is read. If the entry for axis 2 is not a list, the result is
// false, but pids[0] and pids[1] have already been replaced, so callers must not use the array
// after a failure.
bool RemoteControlBoard::getPids(Pid* pids) {
    os::Bottle reply;
    if (!getPidReply({kGet, Code{encode("pids")}}, reply)) {
        return false;
    }
    // The gains are the third item of the reply, at index 2, for one axis as for all. Here that
    // item is a list holding one inner list for each axis.
    const os::Bottle& list = *reply.get(2).asList();
    for (int j = 0; j < axisCount; ++j) {
        // Checked before the entry is dereferenced, since a reply may hold fewer entries than
        // axisCount or something other than a list.
        if (!list.get(j).isList()) {
            return false;
        }
        pids[j] = impl::readPid(*list.get(j).asList());
    }
    return true;
}
bool RemoteControlBoard::getReference(int j, double* reference) {
    return get({kGet, Code{encode("ref")}, j}, reference);
}
bool RemoteControlBoard::getReferences(double* references) { return getList({kGet, Code{encode("refs")}}, references); }
bool RemoteControlBoard::getErrorLimit(int j, double* limit) { return get({kGet, Code{encode("lim")}, j}, limit); }
bool RemoteControlBoard::getErrorLimits(double* limits) { return getList({kGet, Code{encode("lims")}}, limits); }
// This and the next two calls name the axis but carry no value, so the code alone tells the server
// what to do.
bool RemoteControlBoard::resetPid(int j) { return send({kSet, Code{encode("res")}, j}); }
bool RemoteControlBoard::disablePid(int j) { return send({kSet, Code{encode("dis")}, j}); }
bool RemoteControlBoard::enablePid(int j) { return send({kSet, Code{encode("ena")}, j}); }
bool RemoteControlBoard::setOffset(int j, double offset) { return send({kSet, Code{encode("off")}, j, offset}); }

// ITorqueControl

bool RemoteControlBoard::setTorqueMode() { return send({kSet, Code{encode("trqd")}}); }
// The code "refs" is also used by getReferences; only the torque word in front of it makes this a
// request for torques.
bool RemoteControlBoard::getRefTorques(double* torques) {
    return getList({kGet, kTorque, Code{encode("refs")}}, torques);
}
bool RemoteControlBoard::getRefTorque(int j, double* torque) {
    return get({kGet, kTorque, Code{encode("ref")}, j}, torque);
}
bool RemoteControlBoard::setRefTorques(const double* torques) {
    return send({kSet, kTorque, Code{encode("refs")}, torques});
}
bool RemoteControlBoard::setRefTorque(int j, double torque) {
    return send({kSet, kTorque, Code{encode("ref")}, j, torque});
}
bool RemoteControlBoard::getTorque(int j, double* torque) {
    return get({kGet, kTorque, Code{encode("trq")}, j}, torque);
}
bool RemoteControlBoard::getTorques(double* torques) { return getList({kGet, kTorque, Code{encode("trqs")}}, torques); }
bool RemoteControlBoard::setTorquePid(int j, const Pid& pid) {
    return sendPid({kSet, kTorque, Code{encode("pid")}, j}, pid);
}
// Unlike setPids, this sends one request per axis and stops at the first failure. With four axes
// and a failure on axis 2, axes 0 and 1 have already taken their new gains and axis 3 is not
// asked, so a false result can mean a partial change.
bool RemoteControlBoard::setTorquePids(const Pid* pids) {
    for (int j = 0; j < axisCount; ++j) {
        if (!setTorquePid(j, pids[j])) {
            return false;
        }
    }
    return true;
}
bool RemoteControlBoard::setTorqueErrorLimit(int j, double limit) {
    return send({kSet, kTorque, Code{encode("lim")}, j, limit});
}
bool RemoteControlBoard::setTorqueErrorLimits(const double* limits) {
    return send({kSet, kTorque, Code{encode("lim")}, limits});
}
bool RemoteControlBoard::getTorqueError(int j, double* error) {
    return get({kGet, kTorque, Code{encode("err")}, j}, error);
}
bool RemoteControlBoard::getTorqueErrors(double* errors) {
    return getList({kGet, kTorque, Code{encode("errs")}}, errors);
}
bool RemoteControlBoard::getTorquePidOutput(int j, double* output) {
    return get({kGet, kTorque, Code{encode("out")}, j}, output);
}
bool RemoteControlBoard::getTorquePidOutputs(double* outputs) {
    return getList({kGet, kTorque, Code{encode("outs")}}, outputs);
}
bool RemoteControlBoard::getTorquePid(int j, Pid* pid) {
    os::Bottle reply;
    if (!getPidReply({kGet, kTorque, Code{encode("pid")}, j}, reply)) {
        return false;
    }
    *pid = impl::readPid(*reply.get(2).asList());
    return true;
}
// Asks for one axis at a time, so the gains may be from slightly different moments. After a
// failure, the entries before the failing axis are already filled and the rest are untouched.
bool RemoteControlBoard::getTorquePids(Pid* pids) {
    for (int j = 0; j < axisCount; ++j) {
        if (!getTorquePid(j, &pids[j])) {
            return false;
        }
    }
    return true;
}
bool RemoteControlBoard::getTorqueErrorLimit(int j, double* limit) {
    return get({kGet, kTorque, Code{encode("lim")}, j}, limit);
}
bool RemoteControlBoard::getTorqueErrorLimits(double* limits) {
    return getList({kGet, kTorque, Code{encode("lim")}}, limits);
}
bool RemoteControlBoard::resetTorquePid(int j) { return send({kSet, kTorque, Code{encode("res")}, j}); }
bool RemoteControlBoard::disableTorquePid(int j) { return send({kSet, kTorque, Code{encode("dis")}, j}); }
bool RemoteControlBoard::enableTorquePid(int j) { return send({kSet, kTorque, Code{encode("ena")}, j}); }
bool RemoteControlBoard::setTorqueOffset(int j, double offset) {
    return send({kSet, kTorque, Code{encode("off")}, j, offset});
}

} // namespace vorn::dev
