#pragma once

#include <vorn/dev/IControlCalibration2.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IControlCalibration2` over `IControlCalibration2Raw` for the driver class `T`. Any thread may call it.
/// The parameters keep the board's units.
template <typename T, typename I = IControlCalibration2>
class ImplementControlCalibration2 : public I, public impl::Adaptor<IControlCalibration2Raw> {
public:
    using Adaptor::Adaptor;

    bool calibrate2(int j, unsigned type, double p1, double p2, double p3) override {
        return onAxis(&Raw::calibrate2Raw, j, type, p1, p2, p3);
    }
    bool done(int j) override { return onAxis(&Raw::doneRaw, j); }
};

} // namespace vorn::dev
