// Devices on the network: a remote control board's request against a plain port request, and the images of a test
// grabber at 100 a second through a remote grabber.

#include "support/PortTraffic.h"

#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IFrameGrabberImage.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>
#include <vorn/os/Time.h>
#include <vorn/os/impl/Logger.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vorn::bench {
namespace {

// At 10 ms an image, 200 of them make a measurement of about two seconds.
constexpr int kImagesMeasured = 200;
// The period that matches `freq 100` in the grabber's options.
constexpr double kImagePeriodMs = 10;

/// Opens a device, or ends the benchmark.
std::unique_ptr<dev::PolyDriver> openDevice(const std::string& text) {
    os::Property options;
    options.fromString(text);
    auto driver = std::make_unique<dev::PolyDriver>();
    if (!driver->open(options)) {
        std::fprintf(stderr, "cannot open %s\n", text.c_str());
        // Ending the process here means that a returned driver is always an open one, so callers
        // use the result without checking it.
        std::exit(1);
    }
    return driver;
}

// Both settings hold for the whole process and are made before a benchmark opens its first device.
void quietLocalNetwork() {
    os::Network::setLocalMode(true);
    os::impl::Logger::get().setVerbosity(-1);
}

void remoteEncoder(benchmark::State& state) {
    quietLocalNetwork();
    // The server comes first because the client connects to /motor as it opens. Locals are
    // destroyed in reverse order, so the client also goes before the port it talks to.
    const auto server = openDevice("(device controlboard) (subdevice test_motor) (name /motor) (threadrate 1000)");
    const auto client = openDevice("(device remote_controlboard) (remote /motor) (local /bench) (carrier tcp)");
    auto& encoders = *client->view<dev::IEncoders>();
    double value = 0;
    for ([[maybe_unused]] auto iteration : state) {
        encoders.getEncoder(1, &value);
    }
}

/// The mean time between images that a remote grabber receives over the carrier.
Figure imagePeriod(const std::string& carrier) {
    quietLocalNetwork();
    // The carrier is part of both port names, as in /camera/tcp and /viewer/tcp, so the runs over
    // tcp and shmem do not share a name.
    const auto server = openDevice("(device grabber) (subdevice test_grabber) (name /camera/" + carrier +
                                   ") (width 640) (height 480) (freq 100)");
    const auto client = openDevice("(device remote_grabber) (remote /camera/" + carrier + ") (local /viewer/" +
                                   carrier + ") (stream " + carrier + ")");
    auto& grabber = *client->view<dev::IFrameGrabberImage>();
    sig::ImageOf<sig::PixelRgb> image;
    // One image is fetched before the clock starts, which keeps the set-up of the stream and the
    // wait for its first image out of the mean.
    grabber.getImage(image);
    const double start = os::Time::now();
    for (int i = 0; i < kImagesMeasured; ++i) {
        grabber.getImage(image);
    }
    // Taken before the client closes, so closing costs nothing here. For example, 2.1 s over 200
    // images gives 10.5 ms each, 1.05 times the period of 10 ms.
    const double elapsedMs = (os::Time::now() - start) * 1000;
    client->close();
    return {elapsedMs / kImagesMeasured, kImagePeriodMs, "ms"};
}

} // namespace

void define(Suite& suite) {
    suite.time("getEncoder", remoteEncoder);
    // The baseline for getEncoder: a request with a small message over the same tcp carrier, with
    // no device on either side.
    suite.time("request", [](benchmark::State& state) {
        PortTraffic traffic("tcp", kSmallLength);
        for ([[maybe_unused]] auto iteration : state) {
            traffic.request();
        }
    });
    suite.compare("remote getEncoder, against a plain port request", "getEncoder", "request", 1.3);
    for (const char* carrier : {"tcp", "shmem"}) {
        // The lambda copies only a pointer, which stays valid because it points to a string
        // literal.
        suite.measure(std::string("640x480 images at 100 Hz over ") + carrier + ": period / 10 ms", 1.05,
                      [carrier] { return imagePeriod(carrier); });
    }
}

} // namespace vorn::bench
