/*
 * Commands joint torques, reads the measured ones, and manages the controllers that work between
 * the two. Reference torques are what is asked for, and `getTorque` gives what is measured. Gains,
 * limits, errors and outputs have names of their own with `Torque` in them, so a class can
 * implement this beside `IPidControl` without the two sets of controllers sharing functions. The
 * raw interface covers the same operations for board axes.
 */
#pragma once

#include <vorn/dev/Pid.h>

namespace vorn::dev {

/// The torque controllers of a control board's joints.
class ITorqueControl {
public:
    virtual ~ITorqueControl() = default;

    // `IEncoders` and `IPositionControl` declare the same function; a class that implements
    // several of them answers with one count for all.
    virtual bool getAxes(int* axes) = 0;
    /// Of all joints.
    virtual bool setTorqueMode() = 0;
    // Reads back the commanded values, not the measured ones. The array has no length argument:
    // for 4 axes it needs room for 4 doubles.
    virtual bool getRefTorques(double* torques) = 0;
    virtual bool getRefTorque(int j, double* torque) = 0;
    virtual bool setRefTorques(const double* torques) = 0;
    virtual bool setRefTorque(int j, double torque) = 0;
    virtual bool setTorquePid(int j, const Pid& pid) = 0;
    /// The measured torque.
    virtual bool getTorque(int j, double* torque) = 0;
    virtual bool getTorques(double* torques) = 0;
    virtual bool setTorquePids(const Pid* pids) = 0;
    virtual bool setTorqueErrorLimit(int j, double limit) = 0;
    virtual bool setTorqueErrorLimits(const double* limits) = 0;
    virtual bool getTorqueError(int j, double* error) = 0;
    virtual bool getTorqueErrors(double* errors) = 0;
    // The controller's output, kept apart by name from `IPidControl::getOutput`, which belongs to
    // the position controller.
    virtual bool getTorquePidOutput(int j, double* output) = 0;
    virtual bool getTorquePidOutputs(double* outputs) = 0;
    virtual bool getTorquePid(int j, Pid* pid) = 0;
    virtual bool getTorquePids(Pid* pids) = 0;
    virtual bool getTorqueErrorLimit(int j, double* limit) = 0;
    virtual bool getTorqueErrorLimits(double* limits) = 0;
    virtual bool resetTorquePid(int j) = 0;
    virtual bool disableTorquePid(int j) = 0;
    virtual bool enableTorquePid(int j) = 0;
    // Takes one joint at a time; there is no array form, so setting several joints needs a loop.
    virtual bool setTorqueOffset(int j, double offset) = 0;
};

/// `ITorqueControl` in the boards' axes and units.
class ITorqueControlRaw {
public:
    virtual ~ITorqueControlRaw() = default;

    virtual bool getAxes(int* axes) = 0;
    // Unlike `setPositionMode` in `IPositionControlRaw`, this has the suffix, so a class that
    // implements both torque interfaces overrides it separately from `setTorqueMode`.
    virtual bool setTorqueModeRaw() = 0;
    // From here to the PIDs the order differs from that of `ITorqueControl`.
    virtual bool getTorqueRaw(int axis, double* torque) = 0;
    virtual bool getTorquesRaw(double* torques) = 0;
    virtual bool setRefTorquesRaw(const double* torques) = 0;
    virtual bool setRefTorqueRaw(int axis, double torque) = 0;
    virtual bool getRefTorquesRaw(double* torques) = 0;
    virtual bool getRefTorqueRaw(int axis, double* torque) = 0;
    virtual bool setTorquePidRaw(int axis, const Pid& pid) = 0;
    // An array of consecutive `Pid` objects, indexed by board axis, so values in joint order must
    // be rearranged first wherever the two orders differ.
    virtual bool setTorquePidsRaw(const Pid* pids) = 0;
    virtual bool setTorqueErrorLimitRaw(int axis, double limit) = 0;
    virtual bool setTorqueErrorLimitsRaw(const double* limits) = 0;
    virtual bool getTorqueErrorRaw(int axis, double* error) = 0;
    virtual bool getTorqueErrorsRaw(double* errors) = 0;
    virtual bool getTorquePidOutputRaw(int axis, double* output) = 0;
    virtual bool getTorquePidOutputsRaw(double* outputs) = 0;
    virtual bool getTorquePidRaw(int axis, Pid* pid) = 0;
    virtual bool getTorquePidsRaw(Pid* pids) = 0;
    virtual bool getTorqueErrorLimitRaw(int axis, double* limit) = 0;
    virtual bool getTorqueErrorLimitsRaw(double* limits) = 0;
    virtual bool resetTorquePidRaw(int axis) = 0;
    virtual bool disableTorquePidRaw(int axis) = 0;
    virtual bool enableTorquePidRaw(int axis) = 0;
    virtual bool setTorqueOffsetRaw(int axis, double offset) = 0;
};

} // namespace vorn::dev
