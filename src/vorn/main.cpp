#include <vorn/os/Network.h>
#include <vorn/os/impl/Companion.h>

#include <cstdio>

/// The command-line front end of the middleware: "vorn help" lists what it does.
int main(int argc, char* argv[]) {
    // Lines reach a pipe as they are printed, so that the commands can be scripted.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const vorn::os::Network network;
    return vorn::os::impl::Companion::dispatch(argc, argv);
}
