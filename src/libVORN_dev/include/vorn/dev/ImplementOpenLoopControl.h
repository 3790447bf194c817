/*
 * Forwards open-loop outputs and the mode switch for joints to the raw driver interface. No call
 * names a conversion, so callers must give and expect the board's own numbers.
 */
#pragma once

#include <vorn/dev/IOpenLoopControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IOpenLoopControl` over `IOpenLoopControlRaw`. Any thread may call it.
/// Outputs keep the board's units.
class ImplementOpenLoopControl : public IOpenLoopControl, public impl::Adaptor<IOpenLoopControlRaw> {
public:
    using Adaptor::Adaptor;

    bool setOutput(int j, double value) override { return onAxis(&Raw::setOutputRaw, j, value); }
    bool setOutputs(const double* values) override { return setAll(&Raw::setOutputsRaw, values); }
    bool getOutput(int j, double* value) override { return onAxis(&Raw::getOutputRaw, j, value); }
    bool getOutputs(double* values) override { return getAll(&Raw::getOutputsRaw, values); }
    // `ImplementControlMode` leaves this switch to the driver; here it goes through the open-loop
    // raw interface.
    bool setOpenLoopMode(int j) override { return onAxis(&Raw::setOpenLoopModeRaw, j); }
};

} // namespace vorn::dev
