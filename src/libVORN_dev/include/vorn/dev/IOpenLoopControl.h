#pragma once

namespace vorn::dev {

/// Drives the motors directly, past their controllers.
class IOpenLoopControl {
public:
    virtual ~IOpenLoopControl() = default;

    virtual bool setOutput(int j, double output) = 0;
    virtual bool setOutputs(const double* outputs) = 0;
    virtual bool getOutput(int j, double* output) = 0;
    virtual bool getOutputs(double* outputs) = 0;
    virtual bool setOpenLoopMode(int j) = 0;
};

/// `IOpenLoopControl` in the boards' axes and units.
class IOpenLoopControlRaw {
public:
    virtual ~IOpenLoopControlRaw() = default;

    virtual bool setOutputRaw(int axis, double output) = 0;
    virtual bool setOutputsRaw(const double* outputs) = 0;
    // The other way round from `IOpenLoopControl`.
    virtual bool getOutputsRaw(double* outputs) = 0;
    virtual bool getOutputRaw(int axis, double* output) = 0;
    virtual bool setOpenLoopModeRaw(int axis) = 0;
};

} // namespace vorn::dev
