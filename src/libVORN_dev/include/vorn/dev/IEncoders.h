/*
 * Reads joint positions, speeds and accelerations, and sets or resets the positions, for one joint
 * or for a whole set at once. The two abstract interfaces declare matching methods in the same
 * order, the second for board axes. Readings come back through pointers, which leaves the return
 * value for the outcome.
 */
#pragma once

namespace vorn::dev {

/// The measured positions of the joints, in degrees, and their derivatives.
class IEncoders {
public:
    virtual ~IEncoders() = default;

    virtual bool getAxes(int* axes) = 0;
    virtual bool resetEncoder(int j) = 0;
    virtual bool resetEncoders() = 0;
    virtual bool setEncoder(int j, double position) = 0;
    // No length travels with the array, so caller and device must agree on it: with 6 axes from
    // `getAxes`, 6 doubles.
    virtual bool setEncoders(const double* positions) = 0;
    virtual bool getEncoder(int j, double* position) = 0;
    virtual bool getEncoders(double* positions) = 0;
    virtual bool getEncoderSpeed(int j, double* speed) = 0;
    virtual bool getEncoderSpeeds(double* speeds) = 0;
    virtual bool getEncoderAcceleration(int j, double* acceleration) = 0;
    virtual bool getEncoderAccelerations(double* accelerations) = 0;
};

/// `IEncoders` in the boards' axes and units.
class IEncodersRaw {
public:
    virtual ~IEncodersRaw() = default;

    // Same signature as in `IEncoders`: in a class that derives from both, one override serves
    // both.
    virtual bool getAxes(int* axes) = 0;
    virtual bool resetEncoderRaw(int axis) = 0;
    virtual bool resetEncodersRaw() = 0;
    virtual bool setEncoderRaw(int axis, double position) = 0;
    virtual bool setEncodersRaw(const double* positions) = 0;
    virtual bool getEncoderRaw(int axis, double* position) = 0;
    virtual bool getEncodersRaw(double* positions) = 0;
    virtual bool getEncoderSpeedRaw(int axis, double* speed) = 0;
    virtual bool getEncoderSpeedsRaw(double* speeds) = 0;
    virtual bool getEncoderAccelerationRaw(int axis, double* acceleration) = 0;
    virtual bool getEncoderAccelerationsRaw(double* accelerations) = 0;
};

} // namespace vorn::dev
