/*
 * Turns joint-numbered encoder calls into calls on the raw driver interface, naming for each value
 * the conversion it needs. Positions and rates take different ones, and the inherited helpers
 * apply them on the way in or out. The class adds no state of its own.
 */
#pragma once

#include <vorn/dev/IEncoders.h>
#include <vorn/dev/impl/Adaptor.h>

namespace vorn::dev {

/// `IEncoders` over `IEncodersRaw` for the driver class `T`. Any thread may call it.
/// Readings are in degrees, and their rates follow the sign of the encoder.
template <typename T, typename I = IEncoders>
class ImplementEncoders : public I, public impl::Adaptor<IEncodersRaw> {
public:
    using Adaptor::Adaptor;

    bool getAxes(int* count) override { return countJoints(count); }
    bool resetEncoder(int j) override { return onAxis(&Raw::resetEncoderRaw, j); }
    // The raw reset covers the whole board, so there is no joint number or value to translate.
    bool resetEncoders() override { return passThrough(&Raw::resetEncodersRaw); }
    bool setEncoder(int j, double value) override {
        return setOne(&Raw::setEncoderRaw, j, value, Conversion::position);
    }
    bool setEncoders(const double* values) override {
        return setAll(&Raw::setEncodersRaw, values, Conversion::position);
    }
    bool getEncoder(int j, double* value) override {
        return getOne(&Raw::getEncoderRaw, j, value, Conversion::position);
    }
    bool getEncoders(double* values) override { return getAll(&Raw::getEncodersRaw, values, Conversion::position); }
    // Speeds and accelerations are changes of position, from which a fixed zero offset cancels, so
    // they take the signed rate and not the position conversion.
    bool getEncoderSpeed(int j, double* value) override {
        return getOne(&Raw::getEncoderSpeedRaw, j, value, Conversion::signedRate);
    }
    bool getEncoderSpeeds(double* values) override {
        return getAll(&Raw::getEncoderSpeedsRaw, values, Conversion::signedRate);
    }
    bool getEncoderAcceleration(int j, double* value) override {
        return getOne(&Raw::getEncoderAccelerationRaw, j, value, Conversion::signedRate);
    }
    bool getEncoderAccelerations(double* values) override {
        return getAll(&Raw::getEncoderAccelerationsRaw, values, Conversion::signedRate);
    }
};

} // namespace vorn::dev
