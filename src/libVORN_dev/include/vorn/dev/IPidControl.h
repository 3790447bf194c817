/*
 * Sets up, reads and switches the controllers that hold joints at a reference: gains, references,
 * error limits, errors and outputs. Most settings come as a pair, one method for a single joint
 * and one for an array over the joints. The raw interface repeats the methods in the same order
 * for board axes, so a layer that implements the first can forward to the second after converting
 * index and units.
 */
#pragma once

#include <vorn/dev/Pid.h>

namespace vorn::dev {

/// The position controllers of a control board's joints.
class IPidControl {
public:
    virtual ~IPidControl() = default;

    virtual bool setPid(int j, const Pid& pid) = 0;
    // The argument points to consecutive `Pid` objects, one per joint. This interface has no
    // `getAxes`, so the number of joints has to be known from elsewhere.
    virtual bool setPids(const Pid* pids) = 0;
    virtual bool setReference(int j, double reference) = 0;
    virtual bool setReferences(const double* references) = 0;
    virtual bool setErrorLimit(int j, double limit) = 0;
    virtual bool setErrorLimits(const double* limits) = 0;
    virtual bool getError(int j, double* error) = 0;
    virtual bool getErrors(double* errors) = 0;
    // `IOpenLoopControl` declares `getOutput` and `getOutputs` with these same signatures, so a
    // class that implements both interfaces has one function behind both.
    virtual bool getOutput(int j, double* output) = 0;
    virtual bool getOutputs(double* outputs) = 0;
    virtual bool getPid(int j, Pid* pid) = 0;
    virtual bool getPids(Pid* pids) = 0;
    virtual bool getReference(int j, double* reference) = 0;
    virtual bool getReferences(double* references) = 0;
    virtual bool getErrorLimit(int j, double* limit) = 0;
    virtual bool getErrorLimits(double* limits) = 0;
    virtual bool resetPid(int j) = 0;
    virtual bool disablePid(int j) = 0;
    virtual bool enablePid(int j) = 0;
    virtual bool setOffset(int j, double offset) = 0;
};

/// `IPidControl` in the boards' axes and units.
class IPidControlRaw {
public:
    virtual ~IPidControlRaw() = default;

    virtual bool setPidRaw(int axis, const Pid& pid) = 0;
    virtual bool setPidsRaw(const Pid* pids) = 0;
    virtual bool setReferenceRaw(int axis, double reference) = 0;
    virtual bool setReferencesRaw(const double* references) = 0;
    virtual bool setErrorLimitRaw(int axis, double limit) = 0;
    virtual bool setErrorLimitsRaw(const double* limits) = 0;
    virtual bool getErrorRaw(int axis, double* error) = 0;
    virtual bool getErrorsRaw(double* errors) = 0;
    // The signature is shared with `IOpenLoopControlRaw`, and so is that of `getOutputsRaw`: one
    // override answers for both interfaces.
    virtual bool getOutputRaw(int axis, double* output) = 0;
    virtual bool getOutputsRaw(double* outputs) = 0;
    virtual bool getPidRaw(int axis, Pid* pid) = 0;
    virtual bool getPidsRaw(Pid* pids) = 0;
    virtual bool getReferenceRaw(int axis, double* reference) = 0;
    virtual bool getReferencesRaw(double* references) = 0;
    virtual bool getErrorLimitRaw(int axis, double* limit) = 0;
    virtual bool getErrorLimitsRaw(double* limits) = 0;
    virtual bool resetPidRaw(int axis) = 0;
    virtual bool disablePidRaw(int axis) = 0;
    virtual bool enablePidRaw(int axis) = 0;
    virtual bool setOffsetRaw(int axis, double offset) = 0;
};

} // namespace vorn::dev
