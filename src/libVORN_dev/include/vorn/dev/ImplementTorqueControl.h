/*
 * Passes torque references, readings and torque controller settings for joints to the raw driver
 * interface. No call names a conversion, so callers must work in the units the driver uses.
 * Single-joint calls go through `onAxis`, array calls through `setAll` and `getAll`, and calls for
 * the whole board through `passThrough`.
 */
#pragma once

#include <vorn/dev/ITorqueControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `ITorqueControl` over `ITorqueControlRaw`. Any thread may call it.
/// All values keep the board's units.
class ImplementTorqueControl : public ITorqueControl, public impl::Adaptor<ITorqueControlRaw> {
public:
    using Adaptor::Adaptor;

    // The count comes from the driver here, where the position, velocity and encoder classes use
    // `countJoints`.
    bool getAxes(int* count) override { return passThrough(&Raw::getAxes, count); }
    // Switches the whole board; `ImplementControlMode` has the form for a single joint.
    bool setTorqueMode() override { return passThrough(&Raw::setTorqueModeRaw); }
    bool setRefTorque(int j, double value) override { return onAxis(&Raw::setRefTorqueRaw, j, value); }
    bool setRefTorques(const double* values) override { return setAll(&Raw::setRefTorquesRaw, values); }
    bool getRefTorque(int j, double* value) override { return onAxis(&Raw::getRefTorqueRaw, j, value); }
    bool getRefTorques(double* values) override { return getAll(&Raw::getRefTorquesRaw, values); }
    bool getTorque(int j, double* value) override { return onAxis(&Raw::getTorqueRaw, j, value); }
    bool getTorques(double* values) override { return getAll(&Raw::getTorquesRaw, values); }
    // Torque gains have raw calls of their own, apart from the position gains that
    // `ImplementPidControl` sets.
    bool setTorquePid(int j, const Pid& pid) override { return onAxis(&Raw::setTorquePidRaw, j, pid); }
    bool setTorquePids(const Pid* pids) override { return setAll(&Raw::setTorquePidsRaw, pids); }
    bool getTorquePid(int j, Pid* pid) override { return onAxis(&Raw::getTorquePidRaw, j, pid); }
    bool getTorquePids(Pid* pids) override { return getAll(&Raw::getTorquePidsRaw, pids); }
    // Unlike the error limit in `ImplementPidControl`, this one is a torque and not an angle, so
    // no position conversion is named for it.
    bool setTorqueErrorLimit(int j, double value) override { return onAxis(&Raw::setTorqueErrorLimitRaw, j, value); }
    bool setTorqueErrorLimits(const double* values) override { return setAll(&Raw::setTorqueErrorLimitsRaw, values); }
    bool getTorqueErrorLimit(int j, double* value) override { return onAxis(&Raw::getTorqueErrorLimitRaw, j, value); }
    bool getTorqueErrorLimits(double* values) override { return getAll(&Raw::getTorqueErrorLimitsRaw, values); }
    bool getTorqueError(int j, double* value) override { return onAxis(&Raw::getTorqueErrorRaw, j, value); }
    bool getTorqueErrors(double* values) override { return getAll(&Raw::getTorqueErrorsRaw, values); }
    bool getTorquePidOutput(int j, double* value) override { return onAxis(&Raw::getTorquePidOutputRaw, j, value); }
    bool getTorquePidOutputs(double* values) override { return getAll(&Raw::getTorquePidOutputsRaw, values); }
    bool resetTorquePid(int j) override { return onAxis(&Raw::resetTorquePidRaw, j); }
    bool disableTorquePid(int j) override { return onAxis(&Raw::disableTorquePidRaw, j); }
    bool enableTorquePid(int j) override { return onAxis(&Raw::enableTorquePidRaw, j); }
    // The offset is passed on unconverted, like the controller output that `getTorquePidOutput`
    // reads.
    bool setTorqueOffset(int j, double value) override { return onAxis(&Raw::setTorqueOffsetRaw, j, value); }
};

} // namespace vorn::dev
