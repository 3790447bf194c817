#pragma once

#include <vorn/dev/IControlLimits.h>
#include <vorn/dev/impl/Adaptor.h>

#include <utility>

namespace vorn::dev {

/// `IControlLimits` over `IControlLimitsRaw` for the driver class `T`. Any thread may call it.
/// Where the encoder counts backwards the two limits change places, so that the minimum stays the smaller.
template <typename T, typename I = IControlLimits>
class ImplementControlLimits : public I, public impl::Adaptor<IControlLimitsRaw> {
public:
    using Adaptor::Adaptor;

    bool setLimits(int j, double min, double max) override {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            if (!map.hasJoint(j)) {
                return false;
            }
            double rawMin = map.toRaw(Conversion::position, j, min);
            double rawMax = map.toRaw(Conversion::position, j, max);
            if (min < max && rawMax < rawMin) {
                std::swap(rawMin, rawMax);
            }
            return driver.setLimitsRaw(map.axisOf(j), rawMin, rawMax);
        });
    }

    bool getLimits(int j, double* min, double* max) override {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            if (!map.hasJoint(j)) {
                return false;
            }
            double rawMin = 0;
            double rawMax = 0;
            const bool ok = driver.getLimitsRaw(map.axisOf(j), &rawMin, &rawMax);
            *min = map.toUser(Conversion::position, j, rawMin);
            *max = map.toUser(Conversion::position, j, rawMax);
            if (rawMin < rawMax && *max < *min) {
                std::swap(*min, *max);
            }
            return ok;
        });
    }
};

} // namespace vorn::dev
