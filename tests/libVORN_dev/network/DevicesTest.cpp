// The built-in kinds, the device responder, the grabber server's controls and the test grabber's pictures.

#include "Options.h"

#include "support/Capture.h"
#include "support/LocalNetwork.h"
#include "support/PortEquipment.h"
#include "support/Waiting.h"

#include <vorn/dev/DeviceResponder.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/IAudioGrabberSound.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/ServerFrameGrabber.h>
#include <vorn/dev/TestFrameGrabber.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/Property.h>
#include <vorn/os/Time.h>

#include <gmock/gmock.h>

#include <atomic>
#include <sstream>

namespace vorn::test {
namespace {

using namespace dev;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

TEST(BuiltInKinds, ComeFirstInTheirOrder) {
    const std::string listing = Drivers::get().toString();
    std::vector<std::string> listed;
    std::istringstream lines(listing);
    // Only the first eleven lines count, because other tests may have added kinds behind the
    // built-in ones; the silent microphone below, for one, is never removed.
    for (std::string line; std::getline(lines, line) && listed.size() < 11;) {
        // The text before the name, from "Device" to the opening quote, is 8 characters long. For
        // "pipe" the closing quote is at 12, so 12 - 8 = 4 characters are taken.
        listed.push_back(line.substr(8, line.find('"', 8) - 8));
    }
    EXPECT_THAT(listed,
                ElementsAre("test_grabber", "test_motor", "remote_grabber", "grabber", "inertial", "sound_grabber",
                            "pipe", "group", "remote_controlboard", "controlboard", "analogsensorclient"));
    for (const char* line :
         {"Device \"controlboard\", C++ class ServerControlBoard, is a network wrapper.",
          "Device \"remote_controlboard\", C++ class RemoteControlBoard, wrapped by \"controlboard\"",
          "Device \"pipe\", C++ class DevicePipe, has no network wrapper"}) {
        EXPECT_THAT(listing, HasSubstr(line));
    }
    EXPECT_EQ(Drivers::get().find("pcan"), nullptr);
}

/// Answers "quiet" with nothing, and "list" with three messages.
class Responder : public DeviceResponder {
public:
    // True means that the command was known, even if the reply stays empty, as for "quiet".
    // Everything not handled here goes to the base class, which answers help and rejects the rest.
    bool respond(const os::Bottle& command, os::Bottle& reply) override {
        ++handled;
        if (command.get(0).toString() == "quiet") {
            return true;
        }
        if (command.get(0).toString() == "list") {
            // The leading "[many]" marks the other entries as messages of their own. It is not
            // sent itself: the terminal below gets "1 2", "3" and "four".
            reply.fromString("[many] (1 2) 3 \"four\"");
            return true;
        }
        return DeviceResponder::respond(command, reply);
    }
    std::atomic<int> handled = 0;
};

TEST(DeviceResponder, AnswersHelpFromItsEntries) {
    Responder responder;
    // Pairs the result with the reply text, so that one comparison covers both.
    const auto answer = [&](const char* text) {
        os::Bottle reply;
        const bool known = responder.respond(os::Bottle(text), reply);
        return std::pair(known, std::string(reply.toString()));
    };
    EXPECT_EQ(answer("[help]"), std::pair(true, std::string("[many] \"[help]\" \"[help] [more]\"")));
    // The plain word works as well as the bracketed form.
    EXPECT_EQ(answer("help"), answer("[help]"));
    EXPECT_EQ(answer("[help] more"),
              std::pair(true, std::string("[many] ([help]) \"   list usage\" ([help] [more]) \"   list usage with some "
                                          "comments\"")));
    // An unknown command gives false but still fills in a reply that says so.
    EXPECT_EQ(answer("[what]"), std::pair(false, std::string("\"command not recognized\"")));
}

TEST(DeviceResponder, SendsEachOfManyAsAMessageAndNothingAsNak) {
    const LocalNetwork network;
    Responder responder;
    os::Port port;
    // The reader is set before the port opens, so no command can arrive without one. The responder
    // is also declared before the port and thus outlives it.
    port.setReader(responder);
    ASSERT_TRUE(port.open("/responder"));
    // Only the acknowledged text carrier takes replies.
    const PlainSocket terminal = typeTo(port, "person", "CONNACK ");
    terminal.send("d\r\nlist\r\n");
    EXPECT_EQ(terminal.receiveThrough("<ACK>\r\n"), "1 2\r\n3\r\nfour\r\n<ACK>\r\n");
    terminal.send("d\r\nquiet\r\n");
    // An empty reply is sent as "[nak]" and not left out, so the sender is not kept waiting for
    // it.
    EXPECT_EQ(terminal.receiveThrough("<ACK>\r\n"), "[nak]\r\n<ACK>\r\n");
}

class GrabberServer : public testing::Test {
protected:
    std::string ask(const std::string& request) {
        // A valid address shows that the client is already open. Opening and connecting wait for
        // the first request, because "/grabber" exists only once the test has started its server.
        if (!client.where().isValid()) {
            EXPECT_TRUE(client.open("/client"));
            EXPECT_TRUE(client.addOutput("/grabber"));
        }
        os::Bottle command(request);
        os::Bottle reply;
        EXPECT_TRUE(client.write(command, reply));
        return reply.toString();
    }

    const LocalNetwork network;
    os::Port client;
};

TEST_F(GrabberServer, AnswersControlsAndAcknowledgesNoSetting) {
    os::Property options = config("(device grabber) (subdevice test_grabber) (width 40) (height 30) (period 0)");
    PolyDriver server;
    ASSERT_TRUE(stdoutOf([&] { EXPECT_TRUE(server.open(options)); }).find("Grabber for images") != std::string::npos);
    EXPECT_EQ(ask("[get] [bri]"), "[is] [bri] 0.0");
    // The width comes from the options above, which shows that they reach the subdevice through
    // the server.
    EXPECT_EQ(ask("[get] [w]"), "[is] [w] 40");
    EXPECT_EQ(ask("[get] [whit]"), "[is] [whit] 0.0 0.0");
    // A setting is answered with "[nak]", the same text an empty reply gets in the responder test
    // above.
    EXPECT_EQ(ask("[set] [bri] 0.5"), "[nak]");
    // An unknown control keeps the "[is]" frame around the complaint, while an unknown command
    // gets the complaint alone.
    EXPECT_EQ(ask("[get] [zoom]"), "[is] [zoom] \"command not recognized\"");
    EXPECT_EQ(ask("[DR2a] 1"), "\"command not recognized\"");
    EXPECT_EQ(ask("[help]"), "\"[help]\"");

    // The server is already open here, so a second open on the same object has to be refused with
    // a message.
    os::Property again = config("(subdevice test_grabber)");
    EXPECT_THAT(stdoutOf([&] { EXPECT_FALSE(server.view<ServerFrameGrabber>()->open(again)); }),
                HasSubstr("Did you just try to open the same ServerFrameGrabber twice?"));
}

TEST_F(GrabberServer, InSingleThreadedModeEachStepSendsOneImage) {
    os::Property options = config("(device grabber) (subdevice test_grabber) (width 8) (height 8) (period 0) "
                                  "(single_threaded) (stamp) (no_drop)");
    PolyDriver server;
    ASSERT_TRUE(server.open(options));
    os::BufferedPort<ImageRgb> viewer;
    ASSERT_TRUE(viewer.open("/viewer"));
    ASSERT_TRUE(os::Network::connect("/grabber", "/viewer"));
    // Strict reading queues the images instead of keeping just the newest. Together with "no_drop"
    // on the sending side this keeps images from being skipped, which the checks of row and count
    // rely on.
    viewer.setStrict();
    auto& service = *server.view<IService>();
    // In this mode the server has no thread of its own, so it says that it needs stepping, and
    // each updateService sends one image.
    EXPECT_FALSE(service.startService());
    for (int image = 1; image <= 3; ++image) {
        ASSERT_TRUE(service.updateService());
        const ImageRgb* const received = viewer.read();
        ASSERT_NE(received, nullptr);
        // The line moves down one row with each image.
        EXPECT_EQ(received->pixel(0, image - 1).r, 255);
        os::Stamp stamp;
        // The envelope belongs to the image read last, so it is fetched after read. Counts start
        // at 0, so the first image has count 0 and its line in row 0.
        viewer.getEnvelope(stamp);
        EXPECT_EQ(stamp.getCount(), image - 1);
    }
}

/// A sound grabber whose device has nothing to give: no block may go out.
class SilentMicrophone : public DeviceDriver, public IAudioGrabberSound {
public:
    bool open(os::Searchable& /*config*/) override { return true; }
    bool close() override { return true; }
    bool getSound(sig::Sound& /*sound*/) override {
        ++calls;
        return false;
    }
    // Static, because the server creates the device itself and the test has no pointer to it.
    // Atomic, because the server may ask for sound on another thread while the test reads the
    // count.
    static inline std::atomic<int> calls = 0;
};

TEST_F(GrabberServer, NothingIsSentWhenTheDeviceGivesNothing) {
    // The entry stays in the factory after the test, so a repeated run in the same process must
    // not add it again.
    if (Drivers::get().find("silent_microphone") == nullptr) {
        Drivers::get().add(new DriverCreatorOf<SilentMicrophone>("silent_microphone", "", "SilentMicrophone"));
    }
    os::BufferedPort<sig::Sound> listener;
    ASSERT_TRUE(listener.open("/listener"));
    for (const char* kind : {"grabber", "sound_grabber"}) {
        os::Property options = config(std::string("(device ") + kind + ") (subdevice silent_microphone) (name /mic)");
        // The driver ends with each round, which frees the name "/mic" for the next kind.
        PolyDriver server;
        ASSERT_TRUE(server.open(options)) << kind;
        ASSERT_TRUE(os::Network::connect("/mic", "/listener"));
        // The counter runs on from the previous kind, so progress is measured from here.
        const int before = SilentMicrophone::calls;
        // An empty listener proves something only after the server has asked for sound several
        // times and so could have sent some.
        ASSERT_TRUE(eventually([&] { return SilentMicrophone::calls > before + 3; }));
        EXPECT_EQ(listener.getPendingReads(), 0) << kind;
    }
}

ImageRgb grab(TestFrameGrabber& grabber) {
    ImageRgb image;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that gives an image.
    EXPECT_TRUE(grabber.getImage(image));
    return image;
}

TEST(TestGrabber, DrawsItsPatterns) {
    TestFrameGrabber grid;
    os::Property gridOptions = config("(width 2) (height 2) (mode [grid]) (period 0)");
    ASSERT_TRUE(grid.open(gridOptions));
    const ImageRgb first = grab(grid);
    EXPECT_EQ(first.pixel(0, 0), (sig::PixelRgb{0, 0, 255}));
    EXPECT_EQ(first.pixel(1, 1), (sig::PixelRgb{255, 255, 0}));

    TestFrameGrabber ball;
    os::Property ballOptions = config("(mode [ball]) (period 0)");
    ASSERT_TRUE(ball.open(ballOptions));
    const ImageRgb disc = grab(ball);
    // Three samples run down from the centre of the disc: the colour has changed after 12 rows,
    // and after 16 the picture is black.
    EXPECT_EQ(disc.pixel(64, 64), (sig::PixelRgb{0, 255, 255}));
    EXPECT_EQ(disc.pixel(64, 64 + 12), (sig::PixelRgb{0, 255, 0}));
    EXPECT_EQ(disc.pixel(64, 64 + 16), (sig::PixelRgb{}));

    // The line comes back to the top after the last row.
    TestFrameGrabber line;
    os::Property lineOptions = config("(width 4) (height 3) (period 0)");
    ASSERT_TRUE(line.open(lineOptions));
    std::vector<int> rows;
    for (int i = 0; i < 4; ++i) {
        const ImageRgb image = grab(line);
        for (int y = 0; y < 3; ++y) {
            // One column is enough to find a horizontal line. Every lit row is noted, so an image
            // with two lines or none would also spoil the list.
            if (image.pixel(0, y).r == 255) {
                rows.push_back(y);
            }
        }
    }
    // With three rows the fourth image starts again at row 0.
    EXPECT_THAT(rows, ElementsAre(0, 1, 2, 0));
}

TEST(TestGrabber, KeepsToItsRate) {
    TestFrameGrabber grabber;
    // 50 images a second make a period of 1 / 50 = 0.02 seconds. The picture is a single pixel, so
    // drawing takes next to no time.
    os::Property options = config("(freq 50) (width 1) (height 1)");
    // A failed ASSERT leaves only the lambda; the test itself would go on.
    EXPECT_THAT(stdoutOf([&] { ASSERT_TRUE(grabber.open(options)); }),
                StartsWith("Test grabber period 0.02 / freq 50"));
    // The schedule starts with the first grab and runs in absolute time, so however late one grab returns, the third
    // ends no sooner than three periods after the first began, less the fraction of a millisecond a delay leaves out.
    const double start = os::Time::now();
    for (int i = 0; i < 3; ++i) {
        grab(grabber);
    }
    // The bound is 0.059 seconds and there is no upper one, so a slow machine cannot make the test
    // fail.
    EXPECT_GE(os::Time::now() - start, 3 * 0.02 - 0.001);
}

} // namespace
} // namespace vorn::test
