#include "support/Suite.h"

#include <vorn/os/impl/Text.h>
#include <vorn/sim/BusServer.h>
#include <vorn/sim/FlashBoard.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace vorn::bench {
namespace {

constexpr int kImageSize = 16 * 1024;
/// objcopy writes 16 bytes to a record, which makes three data frames.
constexpr int kRecords = kImageSize / 16;

// The waits that the protocol prescribes, in seconds. A collection of "up to 64 frames" lasts its whole second, but a
// wait for acknowledgements, or for the parts of a board's text, ends with the last of them, which a board that keeps
// up gives at once.
constexpr double kConnect = 2 + 0.3 + 1 + 0.01 + 0.01;
constexpr double kStop = 0.005;

struct Format {
    const char* name;
    const char* objcopyOptions;
    int boardType;
    double waits;
};

constexpr Format kFormats[] = {
    {"S-records", "-O srec --srec-forceS3", 2, kConnect + (0.25 + 0.5) + 0.01 + kStop},
    {"Intel HEX", "-O ihex", 5, kConnect + (1.5 + 0.5) + (0.01 + 3 * 0.005) * kRecords + 0.005 + kStop},
};

/// In seconds; not numbers when the download failed.
struct Cost {
    double elapsed = NAN;
    double processor = NAN;
};

double processorTimeOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](timeval time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

Cost download(const Format& format) {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::string image(kImageSize, '\0');
    std::ranges::generate(image, std::minstd_rand());
    std::ofstream("image.bin") << image;

    sim::Bus bus;
    const auto& board = bus.add<sim::FlashBoard>(3, format.boardType);
    sim::BusServer server(bus);
    if (!server.listen(".") || !run(os::impl::concat("objcopy -I binary ", format.objcopyOptions, " image.bin file"))) {
        return {};
    }
    const double processorBefore = processorTimeOfChildren();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run("VORN_CAN_DIR=. '" VORN_WENDLE_PROGRAM
                        "' --canDeviceType ecan --canDeviceNum 0 --boardId 3 --firmware file >/dev/null");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto held = bus.lock();
    return ok && board.image() == image ? Cost{elapsed.count(), processorTimeOfChildren() - processorBefore} : Cost{};
}

} // namespace

void define(Suite& suite) {
    for (const Format& format : kFormats) {
        const auto cost = std::make_shared<Cost>();
        const std::string label = os::impl::concat("download 16 KiB of ", format.name);
        suite.measure(label + ", against the prescribed waits", 1.03, [cost, &format] {
            *cost = download(format);
            return Figure{cost->elapsed, format.waits, "s"};
        });
        suite.measure(label + ", processor against elapsed time", 0.15, [cost] {
            return Figure{cost->processor, cost->elapsed, "s"};
        });
    }
}

} // namespace vorn::bench
