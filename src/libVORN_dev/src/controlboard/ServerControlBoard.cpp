/*
 * Puts a control device on the network through three ports: one for requests, one for streamed
 * commands and one for the encoder state. Opening goes in a fixed order: the subdevice, its
 * interfaces, the axis count, the gate, the ports and last the thread that streams the state.
 * Streamed commands arrive in the callback helper, which calls the board's own move methods, so
 * they reach the device by the same path as other calls. Closing first quiets the ports and the
 * thread, then shuts the gate and only then closes the device.
 */
#include <vorn/dev/ServerControlBoard.h>

#include <vorn/dev/impl/Subdevice.h>
#include <vorn/os/Clock.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Stamp.h>
#include <vorn/os/Vocab.h>

#include <cstdio>
#include <mutex>

namespace vorn::dev {
namespace {

using os::Vocab::encode;

/// The sequence of the state streams of all the servers of the process, which therefore interleave.
os::Stamp nextStateStamp() {
    // Shared by all servers, whose threads may call this at the same time. The stamp is copied for
    // the caller before the lock is released, so no other thread can change it halfway.
    static std::mutex mutex;
    static auto* const stamp = new os::Stamp; // Never destroyed: a server still open at exit streams until it closes.
    const os::Lock lock(mutex);
    stamp->update();
    return *stamp;
}

} // namespace

// The head of the message picks the kind of move and the body holds one value per axis. A failed
// move is only printed, as a streamed command has no reply to carry the error.
void ImplementCallbackHelper::onRead(CommandMessage& command) {
    const int count = axisCount;
    // The move methods get a bare pointer and cannot tell its length, so a short body must be
    // stopped here. With 4 axes a body of 3 values is refused, while one of 6 passes.
    if (static_cast<int>(command.body.size()) < count) {
        std::puts("Refused a command with fewer values than axes");
        return;
    }
    const double* const values = command.body.data();
    switch (command.head.get(0).asVocab()) {
    case encode("vmos"):
    case encode("veld"):
        if (!velocity.velocityMove(values)) {
            std::puts("Issues while trying to start a velocity move");
        }
        break;
    case encode("poss"):
    case encode("posd"):
        if (!position.positionMove(values)) {
            std::puts("Issues while trying to start a position move");
        }
        break;
    default: std::puts("Unrecognized message while receiving on command port"); break;
    }
}

// The board passes itself as both the position and the velocity target of the command callback,
// and also as the target of the request helper.
ServerControlBoard::ServerControlBoard() : commandCallback(*this, *this, axisCount), commandsHelper(this) {}

ServerControlBoard::~ServerControlBoard() { ServerControlBoard::close(); }

// A false result can come from any stage.
bool ServerControlBoard::open(os::Searchable& config) {
    verbose = config.check("verbose", "if present, give detailed output");
    if (verbose) {
        std::puts("running with verbose output");
    }
    threadPeriod = config.check("threadrate", os::Value(20), "thread rate in ms. for streaming encoder data").asInt();
    if (!openSubdevice(config)) {
        return false;
    }
    acquireInterfaces();
    if (positionIface == nullptr && velocityIface == nullptr) {
        std::printf("subdevice <%s> doesn't look like a control board (no appropriate interfaces were acquired)\n",
                    config.find("subdevice").toString().c_str());
        return false;
    }
    if (!learnAxes()) {
        std::puts("problems: controlling 0 axes");
        return false;
    }
    // Opened before the ports, so that a request arriving as soon as a port is up can already
    // reach the device.
    gate.open();
    commandsHelper.initialize();
    const os::ConstString prefix = config.check("name", os::Value("/controlboard"), "prefix for port names").asString();
    if (!openPorts(prefix)) {
        // Some of the ports may have opened before another failed, so everything is taken down
        // again.
        close();
        return false;
    }
    return start();
}

bool ServerControlBoard::openSubdevice(os::Searchable& config) {
    if (!config.check("subdevice", "name of specific control device to wrap")) {
        std::puts("\"--subdevice <name>\" not set for server_controlboard");
        return false;
    }
    std::printf("Subdevice %s\n", config.find("subdevice").toString().c_str());
    return impl::openSubdevice(subdevice, config, "subdevice");
}

// An interface the subdevice lacks leaves a null pointer, which later calls test before use.
// Position or velocity control is enough for open to go on.
void ServerControlBoard::acquireInterfaces() {
    pidIface = subdevice.view<IPidControl>();
    positionIface = subdevice.view<IPositionControl>();
    velocityIface = subdevice.view<IVelocityControl>();
    encodersIface = subdevice.view<IEncoders>();
    amplifierIface = subdevice.view<IAmplifierControl>();
    limitsIface = subdevice.view<IControlLimits>();
    calibrationIface = subdevice.view<IControlCalibration>();
    calibration2Iface = subdevice.view<IControlCalibration2>();
    axisInfoIface = subdevice.view<IAxisInfo>();
}

/// With both position and velocity control, the latter's count stands.
bool ServerControlBoard::learnAxes() {
    int count = 0;
    if (positionIface != nullptr && !positionIface->getAxes(&count)) {
        return false;
    }
    if (velocityIface != nullptr && !velocityIface->getAxes(&count)) {
        return false;
    }
    // Stored only once the queries have succeeded, so a failed one leaves the earlier count in
    // place.
    axisCount = count;
    return true;
}

// Buffers and callbacks are connected before any port opens, so no message can arrive without a
// handler. A port that fails does not end the loop: the others are still tried, and each failure
// is printed.
bool ServerControlBoard::openPorts(const os::ConstString& prefix) {
    rpcBuffer.setStrict();
    rpcBuffer.attach(rpcPort);
    rpcBuffer.useCallback(commandsHelper);
    rpcBuffer.setReplier(commandsHelper);
    stateBuffer.attach(statePort);
    commandBuffer.attach(commandPort);
    commandBuffer.useCallback(commandCallback);
    bool opened = true;
    for (auto [port, suffix] :
         {std::pair{&rpcPort, "/rpc:i"}, {&commandPort, "/command:i"}, {&statePort, "/state:o"}}) {
        if (!port->open(prefix + suffix)) {
            std::printf("Cannot open the port %s%s\n", prefix.c_str(), suffix);
            opened = false;
        }
    }
    return opened;
}

// May run more than once on the same board, for instance after a failed opening and again from the
// destructor. The thread must end before the ports close, because it writes to the state port.
bool ServerControlBoard::close() {
    for (os::Port* port : {&commandPort, &statePort, &rpcPort}) {
        port->interrupt();
    }
    // Named in full: a bare `stop` is the one that halts the motors.
    if (isRunning()) {
        Thread::stop();
    }
    for (os::Port* port : {&commandPort, &statePort, &rpcPort}) {
        port->close();
    }
    // Requests that are still under way finish before the device goes.
    gate.close();
    subdevice.close();
    return true;
}

// Streams one state message per period until asked to stop. The request to stop is looked at once
// per cycle, before the next message is prepared.
void ServerControlBoard::run() {
    std::puts("Server control board starting");
    os::Clock& clock = os::Clock::system();
    const auto period = std::chrono::milliseconds(threadPeriod);
    while (!isStopping()) {
        const os::Clock::TimePoint start = clock.now();
        sig::Vector& state = stateBuffer.prepare();
        state.resize(axisCount);
        if (encodersIface != nullptr) {
            getEncoders(state.data());
        }
        os::Stamp stamp = nextStateStamp();
        // Set before the write, so that the stamp goes out with this state and not with the next.
        statePort.setEnvelope(stamp);
        stateBuffer.write(false);
        // To the microsecond, since whole milliseconds would shorten every period.
        if (clock.now() - start < period) {
            // The wait is counted from the start of the cycle, so the time spent on the work is
            // not added to it. With a period of 20 ms and 5 ms of work it sleeps about 15 ms;
            // after 23 ms of work it prints the message and starts the next cycle at once.
            clock.sleepUntil(start + period, {});
        } else {
            std::printf("Can't comply with the %d ms period\n", threadPeriod);
        }
    }
    std::puts("Server control board stopping");
}

DriverCreator* createServerControlBoardCreator() {
    return new DriverCreatorOf<ServerControlBoard>("controlboard", "controlboard", "ServerControlBoard");
}

} // namespace vorn::dev
