#pragma once

#include <vorn/dev/IControlMode.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IControlMode` over `IControlModeRaw`. Any thread may call it.
/// `setOpenLoopMode` is left to the driver.
class ImplementControlMode : public IControlMode, public impl::Adaptor<IControlModeRaw> {
public:
    using Adaptor::Adaptor;

    bool setPositionMode(int j) override { return onAxis(&Raw::setPositionModeRaw, j); }
    bool setVelocityMode(int j) override { return onAxis(&Raw::setVelocityModeRaw, j); }
    bool setTorqueMode(int j) override { return onAxis(&Raw::setTorqueModeRaw, j); }
    bool getControlMode(int j, int* mode) override { return onAxis(&Raw::getControlModeRaw, j, mode); }
};

} // namespace vorn::dev
