/*
 * Runs one sequence of checks against two calibration interfaces that a single device inherits. A
 * template takes the interface as its parameter: with no calibrator set the calls fail and print a
 * warning, and with the mock set they reach it and carry the device as their argument. The test
 * goes through the first interface before the second, and the abort checks between the two depend
 * on that order.
 */
#include "support/Capture.h"

#include <vorn/dev/IControlCalibration.h>
#include <vorn/dev/IControlCalibration2.h>

#include <gmock/gmock.h>

namespace vorn::dev {
namespace {

using test::stderrOf;
using testing::Return;

class Arm : public IControlCalibration, public IControlCalibration2, public DeviceDriver {
    using IControlCalibration::calibrate;
    using IControlCalibration2::calibrate;
    bool calibrate(int /*j*/, double /*parameter*/) override { return true; }
    bool calibrate2(int /*j*/, unsigned int /*type*/, double /*p1*/, double /*p2*/, double /*p3*/) override {
        return true;
    }
    bool done(int /*j*/) override { return true; }
};

struct Calibrator : ICalibrator {
    MOCK_METHOD(bool, calibrate, (DeviceDriver*), (override));
    MOCK_METHOD(bool, park, (DeviceDriver*, bool), (override));
    MOCK_METHOD(bool, abortCalibration, (), (override));
    MOCK_METHOD(bool, abortPark, (), (override));
};

template <typename Interface>
void expectCalibratorIsCalled(Arm& arm, Calibrator& calibrator) {
    // The reference picks the interface, since both bases offer calibrate, park and setCalibrator.
    Interface& calibration = arm;
    // Both warnings appear only because calibrate gives false, so || goes on to park.
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(calibration.calibrate() || calibration.park(true)); }),
              "Warning called calibrate but no calibrator was set\nWarning called park but no calibrator was set\n");

    EXPECT_TRUE(calibration.setCalibrator(&calibrator));
    // Null is refused and the earlier calibrator stays: the calls below still reach the mock.
    EXPECT_FALSE(calibration.setCalibrator(nullptr));
    EXPECT_CALL(calibrator, calibrate(static_cast<DeviceDriver*>(&arm))).WillOnce(Return(true));
    EXPECT_CALL(calibrator, park(static_cast<DeviceDriver*>(&arm), false)).WillOnce(Return(false));
    EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(calibration.calibrate() && !calibration.park(false)); }),
              "Going to call calibrator\nGoing to call calibrator\n");
    // The same mock serves the second interface, so no expectation may carry over.
    testing::Mock::VerifyAndClearExpectations(&calibrator);
}

TEST(Calibration, EachInterfaceHandsItsDeviceToItsOwnCalibrator) {
    Arm arm;
    Calibrator calibrator;
    expectCalibratorIsCalled<IControlCalibration>(arm, calibrator);
    // The aborts go through the second interface, which has no calibrator yet; the one set on the
    // first does not count.
    EXPECT_FALSE(arm.abortCalibration() || arm.abortPark());

    expectCalibratorIsCalled<IControlCalibration2>(arm, calibrator);
    EXPECT_CALL(calibrator, abortCalibration()).WillOnce(Return(true));
    EXPECT_CALL(calibrator, abortPark()).WillOnce(Return(true));
    EXPECT_TRUE(arm.abortCalibration() && arm.abortPark());
}

} // namespace
} // namespace vorn::dev
