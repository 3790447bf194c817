// The wrappers, the analog-sensor client and the pipe, with real data through a real name server.

#include "Options.h"

#include "support/Capture.h"
#include "support/RunningNameServer.h"
#include "support/Ticks.h"
#include "support/Waiting.h"

#include <vorn/dev/AnalogSensorClient.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/IFrameWriterImage.h>
#include <vorn/dev/IGenericSensor.h>
#include <vorn/dev/IService.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/ServerFrameGrabber.h>
#include <vorn/dev/ServerInertial.h>
#include <vorn/dev/TestMotor.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace vorn::test {
namespace {

using namespace dev;
using testing::HasSubstr;

/// A sensor of three channels whose readings count up.
class CountingSensor : public DeviceDriver, public IGenericSensor {
public:
    bool open(os::Searchable& /*config*/) override { return true; }
    bool close() override { return true; }
    // The three values come from one count: the first reading is 1, 1.5 and 2, the second 2, 2.5
    // and 3. The middle value is therefore always the first plus 0.5, whichever reading a client
    // happens to get.
    bool read(sig::Vector& values) override {
        readings.tick();
        const double n = ++reads;
        values = {n, n + 0.5, n + 1};
        return true;
    }
    bool getChannels(int* channels) override {
        *channels = 3;
        return true;
    }
    bool calibrate(int /*channel*/, double /*value*/) override { return false; }

    std::atomic<int> reads = 0;
    // Static because the server creates the sensor itself and the test has no handle on it. It
    // gathers the times of all sensors in the process, so clear it before measuring.
    static inline Ticks readings;
};

/// Keeps the size and the red row of each image it is given.
class ImageSink : public DeviceDriver, public IFrameWriterImage {
public:
    bool open(os::Searchable& /*config*/) override { return true; }
    bool close() override { return true; }
    bool putImage(ImageRgb& image) override {
        width = image.width();
        ++images;
        return true;
    }
    // Counts for the whole process, not for one sink, as the pipe makes its own instance.
    static inline std::atomic<int> images = 0;
    static inline std::atomic<int> width = 0;
};

// Gives each test a name server and sees to it that the sensor and the image sink can be opened by
// name.
class StreamingTest : public testing::Test {
protected:
    StreamingTest() {
        // The two kinds are always added together, so looking for one of them is enough.
        if (Drivers::get().find("counting_sensor") == nullptr) {
            Drivers::get().add(new DriverCreatorOf<CountingSensor>("counting_sensor", "inertial", "CountingSensor"));
            Drivers::get().add(new DriverCreatorOf<ImageSink>("image_sink", "", "ImageSink"));
        }
    }

    RunningNameServer nameServer;
};

TEST_F(StreamingTest, ARemoteGrabberGetsTheTestGrabbersImages) {
    os::Property served = config("(device grabber) (subdevice test_grabber) (width 32) (height 24) (period 0)");
    PolyDriver server;
    ASSERT_TRUE(server.open(served));
    os::Property remote = config("(device remote_grabber) (remote /grabber) (local /viewer)");
    PolyDriver client;
    ASSERT_TRUE(client.open(remote));
    auto& grabber = *client.view<IFrameGrabberImage>();
    // The size is not known until an image has arrived; the same question gives 24 after the first
    // one.
    EXPECT_EQ(grabber.height(), 0);
    ImageRgb image;
    ASSERT_TRUE(grabber.getImage(image));
    EXPECT_EQ(image.width(), 32);
    EXPECT_EQ(grabber.height(), 24);
    // Looks down column 5 alone, where exactly one row of the test image may have full red.
    int redRows = 0;
    for (int y = 0; y < image.height(); ++y) {
        redRows += image.pixel(5, y).r == 255 ? 1 : 0;
    }
    EXPECT_EQ(redRows, 1);

    // The controls go to the server, which has nothing to control.
    auto& controls = *client.view<IFrameGrabberControls>();
    EXPECT_TRUE(controls.setBrightness(0.5));
    // Both start at 1, so a sum of 0 shows that the reply has really been written to them.
    double blue = 1;
    double red = 1;
    EXPECT_TRUE(controls.getWhiteBalance(blue, red));
    EXPECT_EQ(blue + red, 0);
}

// No remote is named, so no image will come and a caller of getImage can return only because the
// grabber is closed.
TEST_F(StreamingTest, ClosingARemoteGrabberWakesTheCallerWhoWaits) {
    os::Property remote = config("(device remote_grabber) (local /viewer)");
    PolyDriver client;
    ASSERT_TRUE(client.open(remote));
    std::atomic<bool> returned = false;
    // Declared after the client and the flag, so the thread is joined before either of them is
    // destroyed.
    std::jthread waiter([&] {
        ImageRgb image;
        EXPECT_FALSE(client.view<IFrameGrabberImage>()->getImage(image));
        returned = true;
    });
    // Closes the device itself and not the driver around it, since its views are used again below.
    // The close may come before the other thread asks for an image or while it waits; getImage
    // must return false either way.
    client.view<RemoteFrameGrabber>()->close();
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    double blue = 0;
    double red = 0;
    EXPECT_FALSE(client.view<IFrameGrabberControls>()->getWhiteBalance(blue, red));
}

TEST_F(StreamingTest, AnInertialServerStreamsItsReadingsToAnAnalogClient) {
    os::Property served = config("(device inertial) (subdevice counting_sensor) (name /imu)");
    PolyDriver server;
    ASSERT_TRUE(server.open(served));

    os::Property options = config("(device analogsensorclient) (remote /imu) (local /imu/reader) (carrier tcp)");
    PolyDriver client;
    ASSERT_TRUE(client.open(options));
    auto& sensor = *client.view<IAnalogSensor>();
    sig::Vector values;
    // The first readings may come before any data has arrived, so it is tried until one succeeds.
    ASSERT_TRUE(eventually([&] { return sensor.read(values) == IAnalogSensor::STATUS_OK; }));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1], values[0] + 0.5);
    EXPECT_EQ(sensor.getChannels(), 3);

    // When the readings stop, the client says so.
    server.close();
    EXPECT_TRUE(eventually([&] { return sensor.read(values) == IAnalogSensor::STATUS_TIMEOUT; }));
}

TEST_F(StreamingTest, AnInertialServerReadsNoMoreOftenThanEveryFiveMilliseconds) {
    CountingSensor::readings.clear();
    os::Property served = config("(device inertial) (subdevice counting_sensor) (name /imu)");
    PolyDriver server;
    ASSERT_TRUE(server.open(served));
    // Forty gaps need 41 readings, hence the wait for more than 40. At 5 ms each they last 200 ms,
    // of which 1 % is the 2 ms allowed below.
    constexpr std::size_t kGaps = 40;
    ASSERT_TRUE(eventually([] { return CountingSensor::readings.count() > kGaps; }));
    // Closed before the gaps are evaluated, so that no reading is added meanwhile.
    server.close();
    // A reading comes a little after its cycle has started: the 1 % allows the first to be 2 ms late.
    EXPECT_GE(CountingSensor::readings.meanGap(kGaps).count(), 0.99 * 5);
}

TEST_F(StreamingTest, ASensorServerWhoseSubdeviceCannotBeMadeStillOpensItsPort) {
    // The servers are made directly because they must stay alive after their open has returned
    // false, so that their ports can still be looked up.
    ServerInertial inertial;
    ServerSoundGrabber sound;
    const std::pair<DeviceDriver*, const char*> servers[] = {{&inertial, "/imu"}, {&sound, "/microphone"}};
    for (const auto& [server, name] : servers) {
        os::Property options = config(std::string("(subdevice nothing_known) (name ") + name + ")");
        // The lambda takes its own copies of the two names bound by the loop.
        EXPECT_THAT(stdoutOf([&, server = server, name = name] { EXPECT_FALSE(server->open(options)) << name; }),
                    HasSubstr("cannot make <nothing_known>"));
        EXPECT_TRUE(os::Network::queryName(name).isValid()) << name;
    }
}

TEST_F(StreamingTest, AnAnalogClientBeforeItsFirstReading) {
    os::BufferedPort<sig::Vector> source;
    ASSERT_TRUE(source.open("/source"));
    os::Property options = config("(device analogsensorclient) (remote /source) (local /reader)");
    PolyDriver client;
    ASSERT_TRUE(client.open(options));
    auto& sensor = *client.view<IAnalogSensor>();
    sig::Vector values{7.0};
    // Before any reading has come the answer is an error and the caller's vector keeps its 7. The
    // timeout status is for readings that have stopped.
    EXPECT_EQ(sensor.read(values), IAnalogSensor::STATUS_ERROR);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_EQ(sensor.getChannels(), 0);

    // Takes another local name, because the first client still has /reader.
    os::Property nowhere = config("(device analogsensorclient) (remote /nowhere) (local /reader2)");
    PolyDriver lost;
    EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(lost.open(nowhere)); }), HasSubstr("could not connect to /nowhere"));
}

TEST_F(StreamingTest, APipeHandsTestImagesToAnImageWriter) {
    os::Property options = config("(device pipe) (source test_grabber) (sink image_sink) (width 16) (period 0)");
    PolyDriver pipe;
    ASSERT_TRUE(pipe.open(options));
    auto& service = *pipe.view<IService>();
    // The pipe starts no service of its own, so the images move only when updateService is called.
    EXPECT_FALSE(service.startService());
    // Only the width was given; the 128 is the height that the test grabber takes by itself.
    EXPECT_THAT(stdoutOf([&] { EXPECT_TRUE(service.updateService()); }), HasSubstr("piped 16x128 image"));
    EXPECT_EQ(ImageSink::images, 1);
    EXPECT_EQ(ImageSink::width, 16);

    // The motor takes no images. The pipe still opens, and the mismatch shows only when it is
    // asked to move something.
    os::Property unpipeable = config("(device pipe) (source test_grabber) (sink test_motor)");
    PolyDriver other;
    ASSERT_TRUE(other.open(unpipeable));
    EXPECT_THAT(stdoutOf([&] { EXPECT_FALSE(other.view<IService>()->updateService()); }),
                HasSubstr("Don't know how to pipe"));
}

// Each wrapper is given its own kind as the device to wrap. Opening must come back with false and
// not go on creating wrappers without end.
TEST_F(StreamingTest, WrappersThatNameThemselvesFailRatherThanRecurse) {
    for (const char* text : {"(device controlboard) (subdevice controlboard)", "(device grabber) (subdevice grabber)",
                             "(device inertial) (subdevice inertial)", "(device pipe) (source pipe) (sink pipe)",
                             "(device sound_grabber) (subdevice sound_grabber)"}) {
        os::Property options = config(text);
        PolyDriver driver;
        EXPECT_FALSE(driver.open(options)) << text;
    }
}

TEST_F(StreamingTest, EachWrapperTakesOnlyTheTestDeviceOfItsKind) {
    // No built-in device offers sound or inertial readings: the image grabber fills neither row.
    const std::pair<const char*, bool> cases[] = {{"(device controlboard) (subdevice test_motor)", true},
                                                  {"(device controlboard) (subdevice test_grabber)", false},
                                                  {"(device grabber) (subdevice test_grabber)", true},
                                                  {"(device grabber) (subdevice test_motor)", false},
                                                  {"(device sound_grabber) (subdevice test_grabber)", false},
                                                  {"(device inertial) (subdevice test_grabber)", false}};
    for (const auto& [text, opens] : cases) {
        os::Property options = config(text);
        // Made anew in each turn, so one server is gone before the next is opened.
        PolyDriver driver;
        EXPECT_EQ(driver.open(options), opens) << text;
    }
}

// Needs no name server, as the devices are opened directly and have to refuse a negative size or a
// frequency of zero.
TEST(TestDevices, RefuseImpossibleSettings) {
    for (const char* text :
         {"(device test_motor) (axes -1)", "(device test_grabber) (width -2)", "(device test_grabber) (freq 0)"}) {
        os::Property options = config(text);
        PolyDriver driver;
        EXPECT_FALSE(driver.open(options)) << text;
    }
}

TEST(TestDevices, TheTestMotorIsAlwaysDone) {
    os::Property options = config("(device test_motor) (axes 2)");
    PolyDriver driver;
    ASSERT_TRUE(driver.open(options));
    auto& motor = *driver.view<IPositionControl>();
    bool done = false;
    EXPECT_TRUE(motor.checkMotionDone(&done) && done);
    // Reset so that the second check cannot pass on the answer to the first.
    done = false;
    EXPECT_TRUE(motor.checkMotionDone(1, &done) && done);
    double value = 0;
    // The motor has axes 0 and 1, yet a move of axis 7 also reports success. The value read below
    // shows that the move of axis 0 took effect at once.
    EXPECT_TRUE(motor.positionMove(0, 5) && motor.positionMove(7, 5));
    EXPECT_TRUE(driver.view<IEncoders>()->getEncoder(0, &value));
    EXPECT_EQ(value, 5);
}

} // namespace
} // namespace vorn::test
