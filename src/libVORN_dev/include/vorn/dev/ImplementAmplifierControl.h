#pragma once

#include <vorn/dev/IAmplifierControl.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IAmplifierControl` over `IAmplifierControlRaw` for the driver class `T`. Any thread may call it.
/// Currents and status words keep the board's units.
template <typename T, typename I = IAmplifierControl>
class ImplementAmplifierControl : public I, public impl::Adaptor<IAmplifierControlRaw> {
public:
    using Adaptor::Adaptor;

    bool enableAmp(int j) override { return onAxis(&Raw::enableAmpRaw, j); }
    bool disableAmp(int j) override { return onAxis(&Raw::disableAmpRaw, j); }
    bool getCurrent(int j, double* value) override { return onAxis(&Raw::getCurrentRaw, j, value); }
    bool getCurrents(double* values) override { return getAll(&Raw::getCurrentsRaw, values); }
    bool setMaxCurrent(int j, double value) override { return onAxis(&Raw::setMaxCurrentRaw, j, value); }
    bool getAmpStatus(int* status) override { return getAll(&Raw::getAmpStatusRaw, status); }
};

} // namespace vorn::dev
