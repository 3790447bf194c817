#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/sig/Vector.h>

#include <mutex>

namespace vorn::dev {

/// The device "test_motor": a motor board whose encoders follow the commanded positions at once, to try the network
/// wrappers without hardware. Any thread may call it.
class TestMotor : public DeviceDriver, public IPositionControl, public IEncoders {
public:
    /// Fails for a negative "axes" or "delay".
    bool open(os::Searchable& config) override;
    bool close() override { return true; }

    bool getAxes(int* axes) override;
    bool setPositionMode() override { return true; }
    bool positionMove(const double* references) override;
    bool positionMove(int j, double reference) override;
    bool positionRelative(const double* deltas) override;
    bool positionRelative(int j, double delta) override;
    /// The motion is always done.
    bool checkMotionDone(bool* flag) override;
    bool checkMotionDone(int j, bool* flag) override;
    bool setRefSpeed(int j, double speed) override;
    bool setRefSpeeds(const double* values) override;
    bool setRefAcceleration(int j, double acceleration) override;
    bool setRefAccelerations(const double* values) override;
    bool getRefSpeed(int j, double* speed) override;
    bool getRefSpeeds(double* values) override;
    bool getRefAcceleration(int j, double* acceleration) override;
    bool getRefAccelerations(double* values) override;
    bool stop() override { return true; }
    bool stop(int /*j*/) override { return true; }

    bool resetEncoder(int j) override;
    bool resetEncoders() override;
    bool setEncoder(int j, double position) override;
    bool setEncoders(const double* values) override;
    bool getEncoder(int j, double* position) override;
    bool getEncoders(double* values) override;
    bool getEncoderSpeed(int j, double* speed) override;
    bool getEncoderSpeeds(double* values) override;
    bool getEncoderAcceleration(int j, double* acceleration) override;
    bool getEncoderAccelerations(double* values) override;

private:
    bool hasAxis(int j) const { return j >= 0 && j < axisCount; }
    bool setOne(sig::Vector& values, int j, double value);
    bool getOne(const sig::Vector& values, int j, double* value);
    bool setAll(sig::Vector& values, const double* source);
    bool getAll(const sig::Vector& values, double* target);

    int axisCount = 1;
    sig::Vector positions{0.0};
    sig::Vector speeds{0.0};
    sig::Vector accelerations{0.0};
    double delayMs = 0;
    std::mutex mutex;
};

} // namespace vorn::dev
