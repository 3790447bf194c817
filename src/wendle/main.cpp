#include "CommandLine.h"
#include "gui/WindowMode.h"

#include <vorn/dev/CanBusDrivers.h>

#include <ace/Init_ACE.h>

#include <sys/prctl.h>

#include <cstdio>

namespace vorn::wendle {
namespace {

int run(const std::vector<std::string>& arguments) {
    dev::addCanBusDrivers();
    if (arguments.empty()) {
        std::puts("Initializing GUI version of wendle");
        return runWindowMode();
    }
    Downloader downloader;
    return runCommandLine(downloader, arguments);
}

} // namespace
} // namespace vorn::wendle

int main(int argc, char** argv) {
    // A script or a log that reads through a pipe should see the progress as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A download waits thousands of times for a few milliseconds, and the kernel's default slack of 50 us on each wait
    // would make 16 KiB of Intel HEX a fifth of a second slower. Threads started later inherit this.
    prctl(PR_SET_TIMERSLACK, 1UL);
    ACE::init();
    const int status = vorn::wendle::run({argv + 1, argv + argc});
    ACE::fini();
    return status;
}
