// The control loops: position PID, torque PID, open loop, and the choice between them.

#include "motion/CanBusMotionControl.h"

#include <vorn/os/Vocab.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev {

using namespace motion;

namespace {

// Ties a Pid member to the codes that set and get it, so that writePids and readPids walk the same
// table and can't disagree about a field.
struct PidField {
    double Pid::*member;
    CommandCode set;
    CommandCode get;
};

// The order of the rows is the order in which commands are built and questions asked. A new row
// extends both directions at once, at the cost of one more command or question per axis.
constexpr PidField kPidFields[] = {{&Pid::kp, SET_KP, GET_KP},
                                   {&Pid::kd, SET_KD, GET_KD},
                                   {&Pid::ki, SET_KI, GET_KI},
                                   {&Pid::max_int, SET_MAX_INT, GET_MAX_INT},
                                   {&Pid::offset, SET_OFFSET, GET_OFFSET},
                                   {&Pid::scale, SET_SCALE, GET_SCALE},
                                   {&Pid::max_output, SET_MAX_OUTPUT, GET_MAX_OUTPUT}};

// getControlModeRaw encodes these names for its caller. A mode without a case still gets a name,
// cmuk, so the result is never null.
const char* nameOfMode(int mode) {
    switch (mode) {
    case IDLE_MODE: return "cmi";
    case POSITION_MODE: return "cmp";
    case VELOCITY_MODE: return "cmv";
    case TORQUE_MODE: return "cmt";
    case OPEN_LOOP_MODE: return "cmol";
    default: return "cmuk";
    }
}

// Returns false so that an operation can report and fail in one return statement.
bool refuseBriefly(const char* operation) {
    std::fprintf(stderr, "%s(): not yet implemented\n", operation);
    return false;
}

} // namespace

// pids is indexed by place in the selection, so a single axis reads pids[0] whatever its number.
// Each field goes out as its own 16-bit command, so fractions are rounded away, 12.6 to 13, and
// large values are clamped at 32767.
bool CanBusMotionControl::writePids(Selection selection, const Pid* pids) {
    return send(selection, [pids](int axis, int index) {
        Commands commands;
        for (const PidField& field : kPidFields) {
            commands.push_back(Command(axis, field.set).add16(pids[index].*field.member));
        }
        return commands;
    });
}

bool CanBusMotionControl::readPids(Selection selection, Pid* pids) {
    return forEachAxis(selection, [&](int axis, int index) {
        // Resetting first keeps the caller's old values from passing for answers when a question
        // fails, and gives members outside the table their defaults.
        Pid& pid = pids[index] = Pid();
        // all_of stops at the first unanswered question, so on false the fields after it still
        // have their defaults.
        return std::ranges::all_of(kPidFields,
                                   [&](const PidField& field) { return ask(axis, field.get, pid.*field.member); });
    });
}

bool CanBusMotionControl::setPidRaw(int axis, const Pid& pid) { return writePids(axis, &pid); }
bool CanBusMotionControl::setPidsRaw(const Pid* pids) { return writePids(kAll, pids); }
bool CanBusMotionControl::getPidRaw(int axis, Pid* pid) { return readPids(axis, pid); }
bool CanBusMotionControl::getPidsRaw(Pid* pids) { return readPids(kAll, pids); }
bool CanBusMotionControl::setReferenceRaw(int axis, double value) { return send32(axis, SET_REFERENCE, &value); }
bool CanBusMotionControl::setReferencesRaw(const double* values) { return send32(kAll, SET_REFERENCE, values); }
bool CanBusMotionControl::getReferenceRaw(int axis, double* value) { return askEach(axis, GET_REFERENCE, value); }
bool CanBusMotionControl::getReferencesRaw(double* values) { return askAll(GET_REFERENCE, values); }
bool CanBusMotionControl::getErrorRaw(int axis, double* value) {
    return recall(axis, &AxisState::positionError, value);
}
bool CanBusMotionControl::getErrorsRaw(double* values) { return recall(kAll, &AxisState::positionError, values); }
bool CanBusMotionControl::getOutputRaw(int axis, double* value) { return recall(axis, &AxisState::pidOutput, value); }
bool CanBusMotionControl::getOutputsRaw(double* values) { return recall(kAll, &AxisState::pidOutput, values); }
bool CanBusMotionControl::disablePidRaw(int axis) { return sendPlain(axis, DISABLE_PID); }
bool CanBusMotionControl::enablePidRaw(int axis) { return sendPlain(axis, ENABLE_PID); }
// Writes the same value as the offset row of kPidFields, so a later setPidRaw replaces it.
bool CanBusMotionControl::setOffsetRaw(int axis, double value) { return send16(axis, SET_OFFSET, &value); }
bool CanBusMotionControl::setOutputRaw(int axis, double value) { return send16(axis, SET_OFFSET, &value); }
bool CanBusMotionControl::setOutputsRaw(const double* values) { return send16(kAll, SET_OFFSET, values); }

bool CanBusMotionControl::writeTorquePids(Selection selection, const Pid* pids) {
    return send(selection, [pids](int axis, int index) {
        const Pid& pid = pids[index];
        // Two frames carry seven fields. The first is full at 1 + 2 + 2 + 2 + 1 = 8 bytes, so
        // scale gets a single byte; the closing zero brings the second to the same length. The
        // gains go as kp, ki, kd, not in the order of kPidFields, and readTorquePids relies on the
        // same layout.
        return Commands{
            Command(axis, SET_TORQUE_GAINS).add16(pid.kp).add16(pid.ki).add16(pid.kd).add8(pid.scale),
            Command(axis, SET_TORQUE_LIMITS).add16(pid.offset).add16(pid.max_output).add16(pid.max_int).add8(0)};
    });
}

bool CanBusMotionControl::readTorquePids(Selection selection, Pid* pids) {
    return forEachAxis(selection, [&](int axis, int index) {
        Frame gains;
        Frame limits;
        // Both answers must be in before the caller's Pid is touched, so a failure leaves that
        // entry unchanged. Entries of earlier axes may already be filled.
        if (!bus->ask(GET_TORQUE_GAINS, axis, {&gains, 1}) || !bus->ask(GET_TORQUE_LIMITS, axis, {&limits, 1})) {
            return false;
        }
        Pid& pid = pids[index];
        // Byte 0 is skipped and the fields sit where writeTorquePids puts them: kp in bytes 1 and
        // 2, ki in 3 and 4, kd in 5 and 6, scale in 7. Members not set here keep the caller's
        // values, unlike in readPids.
        pid.kp = gains.int16At(1);
        pid.ki = gains.int16At(3);
        pid.kd = gains.int16At(5);
        pid.scale = gains.int8At(7);
        pid.offset = limits.int16At(1);
        pid.max_output = limits.int16At(3);
        pid.max_int = limits.int16At(5);
        return true;
    });
}

bool CanBusMotionControl::getTorqueRaw(int axis, double* value) {
    if (axis <= kLastSingleAxis) {
        recall(axis, &AxisState::torque, value);
    }
    return false;
}

bool CanBusMotionControl::getTorquesRaw(double* values) { return recall(kAll, &AxisState::torque, values); }
bool CanBusMotionControl::setRefTorqueRaw(int axis, double value) { return send32(axis, SET_REF_TORQUE, &value); }
bool CanBusMotionControl::setRefTorquesRaw(const double* values) { return send32(kAll, SET_REF_TORQUE, values); }
bool CanBusMotionControl::getRefTorqueRaw(int axis, double* value) { return askEach(axis, GET_REF_TORQUE, value); }
bool CanBusMotionControl::getRefTorquesRaw(double* values) { return askEach(kAll, GET_REF_TORQUE, values); }
bool CanBusMotionControl::setTorquePidRaw(int axis, const Pid& pid) { return writeTorquePids(axis, &pid); }
bool CanBusMotionControl::setTorquePidsRaw(const Pid* pids) { return writeTorquePids(kAll, pids); }
bool CanBusMotionControl::getTorquePidRaw(int axis, Pid* pid) { return readTorquePids(axis, pid); }
bool CanBusMotionControl::getTorquePidsRaw(Pid* pids) { return readTorquePids(kAll, pids); }

bool CanBusMotionControl::getTorquePidOutputRaw(int axis, double* /*value*/) {
    // The message is printed only when withAxes runs the body; the caller's value isn't written.
    return withAxes(axis, [](Axes /*axes*/) { return refuseBriefly("getTorquePidOutputRaw"); });
}

bool CanBusMotionControl::getTorquePidOutputsRaw(double* /*values*/) { return refuseBriefly("getTorquePidOutputsRaw"); }

bool CanBusMotionControl::setMode(int axis, BoardMode mode) {
    return withAxes(axis, [&](Axes /*axes*/) { return bus->send(Command(axis, SET_CONTROL_MODE).add8(mode)); });
}

bool CanBusMotionControl::setPositionModeRaw(int axis) { return setMode(axis, POSITION_MODE); }
bool CanBusMotionControl::setTorqueModeRaw(int axis) { return setMode(axis, TORQUE_MODE); }
bool CanBusMotionControl::setOpenLoopModeRaw(int axis) { return setMode(axis, OPEN_LOOP_MODE); }
// The axis isn't looked at and nothing is sent, though getControlModeRaw can still report cmv.
bool CanBusMotionControl::setVelocityModeRaw(int /*axis*/) { return refuseBriefly("setVelocityModeRaw"); }

bool CanBusMotionControl::getControlModeRaw(int axis, int* mode) {
    return withAxes(axis, [&](Axes /*axes*/) {
        double value = 0;
        // value starts at 0 and mode is written whether or not the board answered, so the caller
        // must check the return value before using the mode.
        const bool answered = ask(axis, GET_CONTROL_MODE, value);
        const int boardMode = static_cast<int>(value);
        *mode = os::Vocab::encode(nameOfMode(boardMode));
        std::fprintf(stderr, "Returning %d %d\n", *mode, boardMode);
        return answered;
    });
}

} // namespace vorn::dev
