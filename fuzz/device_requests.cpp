// The requests that a control-board server and a grabber server take from any peer, typed or binary.

#include "support/Fuzz.h"

#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/ServerControlBoard.h>
#include <vorn/dev/ServerFrameGrabber.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>
#include <vorn/os/impl/Logger.h>

#include <memory>

using namespace vorn;

namespace {

// Opens a device that lives as long as the process. The driver is allocated and never deleted, so
// no destructor runs at exit. Local mode has to be set before the device opens its ports.
dev::PolyDriver& served(const char* text) {
    os::Network::setLocalMode(true);
    os::impl::Logger::get().setVerbosity(-1);
    auto* const driver = new dev::PolyDriver;
    os::Property options;
    options.fromString(text);
    require(driver->open(options));
    return *driver;
}

// The reply and the result are dropped: a refused command is as good as an accepted one here, as
// long as the responder survives it.
void answer(dev::DeviceResponder& responder, const os::Bottle& command) {
    os::Bottle reply;
    responder.respond(command, reply);
}

} // namespace

void fuzzOne(std::string_view input) {
    // Never closed: the process ends instead.
    static dev::PolyDriver& board = served("(device controlboard) (subdevice test_motor) (name /fuzz/board)");
    // Being static, the devices are opened on the first input only, and whatever state one input
    // leaves in them is met by the next.
    static dev::PolyDriver& grabber =
        served("(device grabber) (subdevice test_grabber) (name /fuzz/grabber) (single_threaded) (period 0)");
    static dev::CommandsHelper helper(board.view<dev::ServerControlBoard>());
    static const bool initialized = helper.initialize();
    require(initialized);

    // The same bytes are tried as a binary and as a typed command, and each form that parses goes
    // to both responders.
    for (const bool binary : {false, true}) {
        os::Bottle command;
        if (binary ? command.fromBinary(input) : command.fromString(input)) {
            answer(helper, command);
            answer(*grabber.view<dev::ServerFrameGrabber>(), command);
        }
    }
}
