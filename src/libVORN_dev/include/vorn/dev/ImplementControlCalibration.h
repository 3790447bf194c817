#pragma once

#include <vorn/dev/IControlCalibration.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IControlCalibration` over `IControlCalibrationRaw` for the driver class `T`. Any thread may call it.
/// The parameter keeps the board's units.
template <typename T, typename I = IControlCalibration>
class ImplementControlCalibration : public I, public impl::Adaptor<IControlCalibrationRaw> {
public:
    using Adaptor::Adaptor;

    using I::calibrate;
    bool calibrate(int j, double p) override { return onAxis(&Raw::calibrateRaw, j, p); }
    bool done(int j) override { return onAxis(&Raw::doneRaw, j); }
};

} // namespace vorn::dev
