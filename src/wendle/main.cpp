#include "CommandLine.h"
#include "gui/WindowMode.h"

#include <vorn/dev/CanBusDrivers.h>

#include <ace/Init_ACE.h>

#include <cstdio>

namespace vorn::wendle {
namespace {

int run(const std::vector<std::string>& arguments) {
    dev::addCanBusDrivers();
    Downloader downloader;
    if (arguments.empty()) {
        std::puts("Initializing GUI version of wendle");
        return runWindowMode(downloader);
    }
    return runCommandLine(downloader, arguments);
}

} // namespace
} // namespace vorn::wendle

int main(int argc, char** argv) {
    // A script or a log that reads through a pipe should see the progress as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ACE::init();
    const int status = vorn::wendle::run({argv + 1, argv + argc});
    ACE::fini();
    return status;
}
