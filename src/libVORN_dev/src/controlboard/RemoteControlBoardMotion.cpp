/*
 * Carries out the motion, amplifier, limit, calibration and mode calls by translating them into
 * command words for the server. Most calls are a single rpc exchange through send, get or getList,
 * with the axis behind the sub-command. The absolute moves, velocity moves and outputs for all
 * axes are streamed instead, so they return without an answer from the device. getEncoders sends
 * no request at all: it copies the last state that came in, and it shares lastStamp with the rpc
 * replies under stampMutex.
 */
#include <vorn/dev/RemoteControlBoard.h>

#include "RemoteWords.h"

#include <vorn/os/Lock.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev {
namespace {

using impl::RemoteWords::kGet;
using impl::RemoteWords::kMode;
using impl::RemoteWords::kSet;
using os::Vocab::encode;

} // namespace

// IPositionControl, IVelocityControl and IEncoders

bool RemoteControlBoard::getAxes(int* axes) {
    // get delivers doubles, so the count passes through one and is cast back. axes is written only
    // on success.
    double count = 0;
    if (!get({kGet, Code{encode("axes")}}, &count)) {
        return false;
    }
    *axes = static_cast<int>(count);
    return true;
}
bool RemoteControlBoard::setPositionMode() { return send({kSet, Code{encode("posd")}}); }
// Streamed to the command port, so the result does not say whether the device accepted the move.
// The overload for one axis waits for the server's answer.
bool RemoteControlBoard::positionMove(const double* references) { return stream(encode("poss"), references); }
bool RemoteControlBoard::positionMove(int j, double reference) {
    return send({kSet, Code{encode("pos")}, j, reference});
}
// Unlike the absolute move this goes by rpc, as (set rels (d0 d1 ...)), so a refusal shows in the
// result.
bool RemoteControlBoard::positionRelative(const double* deltas) { return send({kSet, Code{encode("rels")}, deltas}); }
bool RemoteControlBoard::positionRelative(int j, double delta) { return send({kSet, Code{encode("rel")}, j, delta}); }
bool RemoteControlBoard::checkMotionDone(bool* flag) {
    double done = 0;
    // The server sends 1 or 0 for the board as a whole, and anything but 0 counts as done. flag
    // keeps its value if the request fails.
    if (!get({kGet, Code{encode("dons")}}, &done)) {
        return false;
    }
    *flag = static_cast<int>(done) != 0;
    return true;
}
bool RemoteControlBoard::checkMotionDone(int j, bool* flag) {
    double done = 0;
    if (!get({kGet, Code{encode("don")}, j}, &done)) {
        return false;
    }
    *flag = static_cast<int>(done) != 0;
    return true;
}
bool RemoteControlBoard::setRefSpeed(int j, double speed) { return send({kSet, Code{encode("vel")}, j, speed}); }
bool RemoteControlBoard::setRefSpeeds(const double* speeds) { return send({kSet, Code{encode("vels")}, speeds}); }
bool RemoteControlBoard::setRefAcceleration(int j, double acceleration) {
    return send({kSet, Code{encode("acc")}, j, acceleration});
}
bool RemoteControlBoard::setRefAccelerations(const double* accelerations) {
    return send({kSet, Code{encode("accs")}, accelerations});
}
bool RemoteControlBoard::getRefSpeed(int j, double* speed) { return get({kGet, Code{encode("vel")}, j}, speed); }
// The plural word asks for a list, and speeds must have room for axisCount values. The singular
// word with an axis asks for one value.
bool RemoteControlBoard::getRefSpeeds(double* speeds) { return getList({kGet, Code{encode("vels")}}, speeds); }
bool RemoteControlBoard::getRefAcceleration(int j, double* acceleration) {
    return get({kGet, Code{encode("acc")}, j}, acceleration);
}
bool RemoteControlBoard::getRefAccelerations(double* accelerations) {
    return getList({kGet, Code{encode("accs")}}, accelerations);
}
bool RemoteControlBoard::stop() { return send({kSet, Code{encode("stos")}}); }
bool RemoteControlBoard::stop(int j) { return send({kSet, Code{encode("sto")}, j}); }
bool RemoteControlBoard::setVelocityMode() { return send({kSet, Code{encode("veld")}}); }
bool RemoteControlBoard::velocityMove(const double* speeds) { return stream(encode("vmos"), speeds); }
bool RemoteControlBoard::velocityMove(int j, double speed) { return send({kSet, Code{encode("vmo")}, j, speed}); }
bool RemoteControlBoard::resetEncoder(int j) { return send({kSet, Code{encode("ere")}, j}); }
bool RemoteControlBoard::resetEncoders() { return send({kSet, Code{encode("eres")}}); }
bool RemoteControlBoard::setEncoder(int j, double position) { return send({kSet, Code{encode("enc")}, j, position}); }
bool RemoteControlBoard::setEncoders(const double* positions) { return send({kSet, Code{encode("encs")}, positions}); }
// Asks the server each time, whereas getEncoders takes the last streamed state, so the two can
// differ for the same axis.
bool RemoteControlBoard::getEncoder(int j, double* position) { return get({kGet, Code{encode("enc")}, j}, position); }
bool RemoteControlBoard::getEncoders(double* positions) {
    StateInputPort::Reading reading;
    {
        // Covers both the fetch and the store, so that a caller with an older reading cannot
        // overwrite a newer one's stamp. getLast takes dataMutex inside it; code that needs both
        // must keep this order.
        const os::Lock lock(stampMutex);
        if (!statePort.getLast(reading)) {
            return false;
        }
        lastStamp = reading.stamp;
    }
    // With 6 axes, a state of 8 values is reported and its first 6 are used; a state of 4 is
    // reported and refused, with positions untouched.
    if (static_cast<int>(reading.values.size()) != axisCount) {
        std::fprintf(stderr, "tmp.size: %d  nj %d\n", static_cast<int>(reading.values.size()), axisCount);
        if (static_cast<int>(reading.values.size()) < axisCount) {
            return false;
        }
    }
    std::copy_n(reading.values.data(), axisCount, positions);
    return true;
}
bool RemoteControlBoard::getEncoderSpeed(int j, double* speed) { return get({kGet, Code{encode("esp")}, j}, speed); }
bool RemoteControlBoard::getEncoderSpeeds(double* speeds) { return getList({kGet, Code{encode("esps")}}, speeds); }
bool RemoteControlBoard::getEncoderAcceleration(int j, double* acceleration) {
    return get({kGet, Code{encode("eac")}, j}, acceleration);
}
bool RemoteControlBoard::getEncoderAccelerations(double* accelerations) {
    return getList({kGet, Code{encode("eacs")}}, accelerations);
}

// IAmplifierControl

bool RemoteControlBoard::enableAmp(int j) { return send({kSet, Code{encode("aen")}, j}); }
bool RemoteControlBoard::disableAmp(int j) { return send({kSet, Code{encode("adi")}, j}); }
bool RemoteControlBoard::getCurrents(double* currents) { return getList({kGet, Code{encode("acus")}}, currents); }
bool RemoteControlBoard::getCurrent(int j, double* current) { return get({kGet, Code{encode("acu")}, j}, current); }
bool RemoteControlBoard::setMaxCurrent(int j, double current) { return send({kSet, Code{encode("maxc")}, j, current}); }
bool RemoteControlBoard::getAmpStatus(int* statuses) {
    double status = 0;
    if (!get({kGet, Code{encode("asta")}}, &status)) {
        return false;
    }
    // The server answers with one word for the whole board, so only the first element is written
    // and the others keep their contents.
    statuses[0] = static_cast<int>(status);
    return true;
}

// IControlLimits and IAxisInfo

bool RemoteControlBoard::setLimits(int j, double min, double max) {
    return send({kSet, Code{encode("llim")}, j, min, max});
}
bool RemoteControlBoard::getLimits(int j, double* min, double* max) {
    os::Bottle reply;
    // get reads one value, so this calls exchange directly. In (is llim -45 90 ok) the limits are
    // at 2 and 3. On failure neither output is written.
    if (!exchange(request({kGet, Code{encode("llim")}, j}), reply) || reply.get(3).isNull()) {
        return false;
    }
    *min = reply.get(2).asDouble();
    *max = reply.get(3).asDouble();
    return true;
}
bool RemoteControlBoard::getAxisName(int j, os::ConstString& name) {
    os::Bottle reply;
    if (!exchange(request({kGet, Code{encode("name")}, j}), reply) || reply.get(2).isNull()) {
        return false;
    }
    name = reply.get(2).toString();
    return true;
}

// IPreciselyTimed

os::Stamp RemoteControlBoard::getLastInputStamp() {
    // The stamp is the one stored by the last getEncoders or by an rpc reply that carried one; an
    // arriving state does not change it until getEncoders is called.
    const os::Lock lock(stampMutex);
    return lastStamp;
}

// IControlCalibration2

bool RemoteControlBoard::calibrate2(int j, unsigned int type, double p1, double p2, double p3) {
    // The calibration word comes first, with no set before it, because the server branches on the
    // first word. Axis, type and parameters follow in the order in which it reads them.
    return send({Code{encode("calj")}, j, static_cast<int>(type), p1, p2, p3});
}
bool RemoteControlBoard::done(int j) { return send({Code{encode("cald")}, j}); }
bool RemoteControlBoard::calibrate() { return send({Code{encode("cal")}}); }
bool RemoteControlBoard::park(bool /*wait*/) { return send({Code{encode("park")}}); }
bool RemoteControlBoard::abortCalibration() { return send({Code{encode("abca")}}); }
bool RemoteControlBoard::abortPark() { return send({Code{encode("abpa")}}); }

// IControlMode and IOpenLoopControl

bool RemoteControlBoard::setPositionMode(int j) { return send({kMode, kSet, Code{encode("cmp")}, j}); }
// Mode commands put kMode before kSet and name the new mode by its own word, so the axis follows
// at index 3.
bool RemoteControlBoard::setVelocityMode(int j) { return send({kMode, kSet, Code{encode("cmv")}, j}); }
bool RemoteControlBoard::setTorqueMode(int j) { return send({kMode, kSet, Code{encode("cmt")}, j}); }
bool RemoteControlBoard::setOpenLoopMode(int j) { return send({kMode, kSet, Code{encode("cmol")}, j}); }
bool RemoteControlBoard::getControlMode(int j, int* mode) {
    os::Bottle reply;
    os::Bottle command = request({kMode, kGet, Code{encode("cmod")}, j});
    if (!rpcPort.write(command, reply)) {
        return false;
    }
    // The axis comes before the word here, so the mode is at index 3, as in (is 2 cmod m) for axis
    // 2. Another axis or shape gives false, and mode is not written.
    const bool named = reply.get(0).asVocab() == encode("is") && reply.get(1).isInt() && reply.get(1).asInt() == j &&
                       reply.get(2).asVocab() == encode("cmod") && reply.get(3).isVocab();
    if (named) {
        *mode = reply.get(3).asVocab();
    }
    return named;
}
bool RemoteControlBoard::setOutput(int j, double output) { return send({kSet, Code{encode("out")}, j, output}); }
// Streamed like the moves of all axes, so outputs must hold axisCount values.
bool RemoteControlBoard::setOutputs(const double* outputs) { return stream(encode("outs"), outputs); }

} // namespace vorn::dev
