// The further camera controls of the grabber server, for a camera that has them.

#include "Options.h"

#include "support/LocalNetwork.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/IFrameGrabberControlsDC1394.h>
#include <vorn/dev/IFrameGrabberImage.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Port.h>

#include <gmock/gmock.h>

namespace vorn::test {
namespace {

using namespace dev;
using testing::DoAll;
using testing::NiceMock;
using testing::Return;
using testing::SetArgReferee;

// A camera that offers both images and the extended controls, with each control mocked so that a
// test can state which call must arrive and what it returns. The device methods and the image
// methods are fixed stubs: opening succeeds, and no picture is ever delivered.
class Camera : public DeviceDriver, public IFrameGrabberImage, public IFrameGrabberControlsDC1394 {
public:
    // The server creates its camera from a name, so a test has no other handle on the instance. It
    // is null until a camera has been opened and then points to the latest one. It owns nothing
    // and closing does not reset it, so use it only while that camera lives.
    static inline Camera* opened = nullptr;

    bool open(os::Searchable& /*config*/) override {
        opened = this;
        return true;
    }
    bool close() override { return true; }
    bool getImage(sig::ImageOf<sig::PixelRgb>& /*image*/) override { return false; }
    int height() const override { return 0; }
    int width() const override { return 0; }

    MOCK_METHOD(bool, setBrightness, (double), (override));
    MOCK_METHOD(bool, setExposure, (double), (override));
    MOCK_METHOD(bool, setSharpness, (double), (override));
    MOCK_METHOD(bool, setWhiteBalance, (double, double), (override));
    MOCK_METHOD(bool, setHue, (double), (override));
    MOCK_METHOD(bool, setSaturation, (double), (override));
    MOCK_METHOD(bool, setGamma, (double), (override));
    MOCK_METHOD(bool, setShutter, (double), (override));
    MOCK_METHOD(bool, setGain, (double), (override));
    MOCK_METHOD(bool, setIris, (double), (override));
    MOCK_METHOD(double, getBrightness, (), (override));
    MOCK_METHOD(double, getExposure, (), (override));
    MOCK_METHOD(double, getSharpness, (), (override));
    // The two levels come back through the references, and the bool says whether they could be
    // had, so an expectation has to fill both arguments as well as return a value.
    MOCK_METHOD(bool, getWhiteBalance, (double&, double&), (override));
    MOCK_METHOD(double, getHue, (), (override));
    MOCK_METHOD(double, getSaturation, (), (override));
    MOCK_METHOD(double, getGamma, (), (override));
    MOCK_METHOD(double, getShutter, (), (override));
    MOCK_METHOD(double, getGain, (), (override));
    MOCK_METHOD(double, getIris, (), (override));

    MOCK_METHOD(bool, hasFeature, (int), (override));
    MOCK_METHOD(bool, setFeature, (int, double), (override));
    MOCK_METHOD(double, getFeature, (int), (override));
    MOCK_METHOD(bool, hasOnOff, (int), (override));
    MOCK_METHOD(bool, setActive, (int, bool), (override));
    MOCK_METHOD(bool, getActive, (int), (override));
    MOCK_METHOD(bool, hasManual, (int), (override));
    MOCK_METHOD(bool, hasAuto, (int), (override));
    MOCK_METHOD(bool, hasOnePush, (int), (override));
    MOCK_METHOD(bool, setAutomatic, (int, bool), (override));
    MOCK_METHOD(bool, getAutomatic, (int), (override));
    MOCK_METHOD(bool, setOnePush, (int), (override));
    MOCK_METHOD(int, getVideoModeMask, (), (override));
    MOCK_METHOD(int, getVideoMode, (), (override));
    MOCK_METHOD(bool, setVideoMode, (int), (override));
    MOCK_METHOD(int, getRateMask, (), (override));
    MOCK_METHOD(int, getRate, (), (override));
    MOCK_METHOD(bool, setRate, (int), (override));
    MOCK_METHOD(int, getBusSpeed, (), (override));
    MOCK_METHOD(bool, setBusSpeed, (int), (override));
    MOCK_METHOD(int, getColorCodingMask, (int), (override));
    MOCK_METHOD(int, getColorCoding, (), (override));
    MOCK_METHOD(bool, setColorCoding, (int), (override));
    MOCK_METHOD(bool, setWhiteBalanceLevels, (double, double), (override));
    MOCK_METHOD(bool, getWhiteBalanceLevels, (double&, double&), (override));
    MOCK_METHOD(bool, getWindowLimits, (int&, int&, int&, int&), (override));
    MOCK_METHOD(bool, getWindow, (int&, int&), (override));
    MOCK_METHOD(bool, setWindow, (int, int), (override));
    MOCK_METHOD(bool, setFastBus, (bool), (override));
    MOCK_METHOD(bool, getFastBus, (), (override));
    MOCK_METHOD(bool, setTransmission, (bool), (override));
    MOCK_METHOD(bool, getTransmission, (), (override));
    MOCK_METHOD(bool, setBroadcast, (bool), (override));
    MOCK_METHOD(bool, setDefaults, (), (override));
    MOCK_METHOD(bool, reset, (), (override));
    MOCK_METHOD(bool, setPower, (bool), (override));
    MOCK_METHOD(bool, setCapture, (bool), (override));
    MOCK_METHOD(int, getBytesPerPacket, (), (override));
    MOCK_METHOD(bool, setBytesPerPacket, (int), (override));
};

// Sends commands as text through a client port and compares the text of the replies. A has or get
// request is answered with its bare value. A setter is answered with [nak] here even though the
// camera returned true, so for setters it is the mock's expectation that proves the call arrived
// with the right arguments.
TEST(ExtendedControls, ReachTheCameraWithTheirArgumentsAndAnswerInTheirShapes) {
    // Declared first so that it is destroyed last, after the client port and the server that use
    // it.
    const LocalNetwork network;
    // The driver registry is shared by the whole process, so the kind is added only if an earlier
    // run of this test has not done it already.
    if (Drivers::get().find("mock_camera") == nullptr) {
        // NiceMock lets the server make calls that have no expectation without a warning; they
        // return false or 0.
        Drivers::get().add(new DriverCreatorOf<NiceMock<Camera>>("mock_camera", "grabber", "Camera"));
    }
    os::Property options = config("(device grabber) (subdevice mock_camera) (single_threaded)");
    PolyDriver server;
    // This has to succeed before the next line, since the camera pointer is set only by the
    // camera's own open.
    ASSERT_TRUE(server.open(options));
    Camera& camera = *Camera::opened;
    os::Port client;
    // No name was configured for the server, so /grabber is the one it is expected to take by
    // itself. The output is added only if the client port could be opened.
    ASSERT_TRUE(client.open("/client") && client.addOutput("/grabber"));
    // Parses the request into a bottle, writes it and gives back the reply's text. The check
    // inside is not a fatal one, because a fatal assertion can only stand in a function that
    // returns void.
    const auto ask = [&](const char* request) {
        os::Bottle command(request);
        os::Bottle reply;
        EXPECT_TRUE(client.write(command, reply));
        return std::string(reply.toString());
    };

    // Each expectation is set before its request is sent, as the mock needs. WillOnce also means
    // that a second call for the same request would fail the test.
    EXPECT_CALL(camera, hasFeature(3)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2a] 3"), "1");
    EXPECT_CALL(camera, setFeature(2, 0.5)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2b] 2 0.5"), "[nak]");
    EXPECT_CALL(camera, getFeature(4)).WillOnce(Return(0.75));
    EXPECT_EQ(ask("[DR2c] 4"), "0.75");
    // The 7 must become true: a non-zero number counts as on.
    EXPECT_CALL(camera, setActive(1, true)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2e] 1 7"), "[nak]");
    EXPECT_CALL(camera, hasManual(5)).WillOnce(Return(false));
    EXPECT_EQ(ask("[DR2h] 5"), "0");
    EXPECT_CALL(camera, getColorCodingMask(6)).WillOnce(Return(12));
    EXPECT_EQ(ask("[DR2u] 6"), "12");
    EXPECT_CALL(camera, setWhiteBalanceLevels(0.25, 0.5)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2x] 0.25 0.5"), "[nak]");
    // Named without arguments, the call matches whatever the references hold beforehand. The
    // action fills both and then returns true, and the reply must list them in parameter order.
    EXPECT_CALL(camera, getWhiteBalanceLevels)
        .WillOnce(DoAll(SetArgReferee<0>(0.25), SetArgReferee<1>(0.5), Return(true)));
    EXPECT_EQ(ask("[DR2y]"), "0.25 0.5");
    // Four different numbers, so that two limits in the wrong order would show in the reply.
    EXPECT_CALL(camera, getWindowLimits)
        .WillOnce(DoAll(SetArgReferee<0>(640), SetArgReferee<1>(480), SetArgReferee<2>(4), SetArgReferee<3>(2),
                        Return(true)));
    EXPECT_EQ(ask("[DR2z]"), "640 480 4 2");
    EXPECT_CALL(camera, setWindow(320, 240)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2B] 320 240"), "[nak]");
    EXPECT_CALL(camera, reset()).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2K]"), "[nak]");
    EXPECT_CALL(camera, setBytesPerPacket(1024)).WillOnce(Return(true));
    EXPECT_EQ(ask("[DR2N] 1024"), "[nak]");
    // A different number from the 1024 just set, so the reply can only come from the getter.
    EXPECT_CALL(camera, getBytesPerPacket()).WillOnce(Return(2048));
    EXPECT_EQ(ask("[DR2O]"), "2048");
}

} // namespace
} // namespace vorn::test
