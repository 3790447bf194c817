/*
 * Serves the joints' position controllers through the raw driver interface, sorting their
 * quantities into three kinds. References and error limits are converted as positions, errors as
 * signed rates, and gains, outputs and offsets go through with no conversion named. A new method
 * must pick the kind that fits its quantity, since a bare double does not tell the helpers what it
 * measures.
 */
#pragma once

#include <vorn/dev/IPidControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IPidControl` over `IPidControlRaw` for the driver class `T`. Any thread may call it.
/// References and error limits are positions, errors are signed; gains and outputs keep the board's units.
template <typename T, typename I = IPidControl>
class ImplementPidControl : public I, public impl::Adaptor<IPidControlRaw> {
public:
    using Adaptor::Adaptor;

    // The gains go over as one `Pid` with no conversion, so gains worked out for errors in degrees
    // must be rescaled by the caller.
    bool setPid(int j, const Pid& pid) override { return onAxis(&Raw::setPidRaw, j, pid); }
    bool setPids(const Pid* pids) override { return setAll(&Raw::setPidsRaw, pids); }
    bool getPid(int j, Pid* pid) override { return onAxis(&Raw::getPidRaw, j, pid); }
    bool getPids(Pid* pids) override { return getAll(&Raw::getPidsRaw, pids); }
    bool setReference(int j, double value) override {
        return setOne(&Raw::setReferenceRaw, j, value, Conversion::position);
    }
    bool setReferences(const double* values) override {
        return setAll(&Raw::setReferencesRaw, values, Conversion::position);
    }
    bool getReference(int j, double* value) override {
        return getOne(&Raw::getReferenceRaw, j, value, Conversion::position);
    }
    bool getReferences(double* values) override { return getAll(&Raw::getReferencesRaw, values, Conversion::position); }
    bool setErrorLimit(int j, double value) override {
        return setOne(&Raw::setErrorLimitRaw, j, value, Conversion::position);
    }
    bool setErrorLimits(const double* values) override {
        return setAll(&Raw::setErrorLimitsRaw, values, Conversion::position);
    }
    bool getErrorLimit(int j, double* value) override {
        return getOne(&Raw::getErrorLimitRaw, j, value, Conversion::position);
    }
    bool getErrorLimits(double* values) override {
        return getAll(&Raw::getErrorLimitsRaw, values, Conversion::position);
    }
    // An error is the difference of two positions, so a fixed offset drops out: with an offset of
    // 10, positions 30 and 25 become 40 and 35, still 5 apart. The encoder's direction still
    // matters, hence the signed rate.
    bool getError(int j, double* value) override { return getOne(&Raw::getErrorRaw, j, value, Conversion::signedRate); }
    bool getErrors(double* values) override { return getAll(&Raw::getErrorsRaw, values, Conversion::signedRate); }
    bool getOutput(int j, double* value) override { return onAxis(&Raw::getOutputRaw, j, value); }
    bool getOutputs(double* values) override { return getAll(&Raw::getOutputsRaw, values); }
    bool resetPid(int j) override { return onAxis(&Raw::resetPidRaw, j); }
    bool disablePid(int j) override { return onAxis(&Raw::disablePidRaw, j); }
    bool enablePid(int j) override { return onAxis(&Raw::enablePidRaw, j); }
    // The offset stays in board units, as the outputs do, and is not an angle in degrees.
    bool setOffset(int j, double value) override { return onAxis(&Raw::setOffsetRaw, j, value); }
};

} // namespace vorn::dev
