#include <vorn/dev/ServerControlBoard.h>

#include <vorn/dev/impl/Subdevice.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Stamp.h>
#include <vorn/os/Time.h>
#include <vorn/os/Vocab.h>

#include <cstdio>
#include <mutex>

namespace vorn::dev {
namespace {

using os::Vocab::encode;

/// The sequence of the state streams of all the servers of the process, which therefore interleave.
os::Stamp nextStateStamp() {
    static std::mutex mutex;
    static os::Stamp stamp;
    const os::Lock lock(mutex);
    stamp.update();
    return stamp;
}

} // namespace

void ImplementCallbackHelper::onRead(CommandMessage& command) {
    const int count = axisCount;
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

ServerControlBoard::ServerControlBoard() : commandCallback(*this, *this, axisCount), commandsHelper(this) {}

ServerControlBoard::~ServerControlBoard() { ServerControlBoard::close(); }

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
    gate.open();
    commandsHelper.initialize();
    const os::ConstString prefix = config.check("name", os::Value("/controlboard"), "prefix for port names").asString();
    if (!openPorts(prefix)) {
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
    axisCount = count;
    return true;
}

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

bool ServerControlBoard::close() {
    for (os::Port* port : {&commandPort, &statePort, &rpcPort}) {
        port->interrupt();
    }
    if (isRunning()) {
        os::Thread::stop(); // The streaming thread, not the motion of the device.
    }
    for (os::Port* port : {&commandPort, &statePort, &rpcPort}) {
        port->close();
    }
    // Requests that are still under way finish before the device goes.
    gate.close();
    subdevice.close();
    return true;
}

void ServerControlBoard::run() {
    std::puts("Server control board starting");
    while (!isStopping()) {
        const double start = os::Time::now();
        sig::Vector& state = stateBuffer.prepare();
        state.resize(axisCount);
        if (encodersIface != nullptr) {
            getEncoders(state.data());
        }
        os::Stamp stamp = nextStateStamp();
        statePort.setEnvelope(stamp);
        stateBuffer.write(false);
        const double elapsed = os::Time::now() - start;
        if (elapsed * 1000 < threadPeriod) {
            os::Time::delay(threadPeriod / 1000.0 - elapsed);
        } else {
            std::printf("Can't comply with the %d ms period\n", threadPeriod);
        }
    }
    std::puts("Server control board stopping");
}

template <typename Call>
bool ServerControlBoard::reachMotion(Call call) {
    const impl::CallGate::Pass pass(gate);
    if (!pass) {
        return false;
    }
    if (positionIface != nullptr) {
        return call(*positionIface);
    }
    return velocityIface != nullptr && call(*velocityIface);
}

// IPidControl

bool ServerControlBoard::setPid(int j, const Pid& pid) {
    return reach(pidIface, [&](IPidControl& d) { return d.setPid(j, pid); });
}
bool ServerControlBoard::setPids(const Pid* pids) {
    return reach(pidIface, [&](IPidControl& d) { return d.setPids(pids); });
}
bool ServerControlBoard::setReference(int j, double reference) {
    return reach(pidIface, [&](IPidControl& d) { return d.setReference(j, reference); });
}
bool ServerControlBoard::setReferences(const double* references) {
    return reach(pidIface, [&](IPidControl& d) { return d.setReferences(references); });
}
bool ServerControlBoard::setErrorLimit(int j, double limit) {
    return reach(pidIface, [&](IPidControl& d) { return d.setErrorLimit(j, limit); });
}
bool ServerControlBoard::setErrorLimits(const double* limits) {
    return reach(pidIface, [&](IPidControl& d) { return d.setErrorLimits(limits); });
}
bool ServerControlBoard::getError(int j, double* error) {
    return reachOrClear(pidIface, error, 1, [&](IPidControl& d) { return d.getError(j, error); });
}
bool ServerControlBoard::getErrors(double* errors) {
    return reachOrClear(pidIface, errors, axisCount, [&](IPidControl& d) { return d.getErrors(errors); });
}
bool ServerControlBoard::getOutput(int j, double* output) {
    return reachOrClear(pidIface, output, 1, [&](IPidControl& d) { return d.getOutput(j, output); });
}
bool ServerControlBoard::getOutputs(double* outputs) {
    return reachOrClear(pidIface, outputs, axisCount, [&](IPidControl& d) { return d.getOutputs(outputs); });
}
bool ServerControlBoard::getPid(int j, Pid* pid) {
    return reachOrClear(pidIface, pid, 1, [&](IPidControl& d) { return d.getPid(j, pid); });
}
bool ServerControlBoard::getPids(Pid* pids) {
    return reachOrClear(pidIface, pids, axisCount, [&](IPidControl& d) { return d.getPids(pids); });
}
bool ServerControlBoard::getReference(int j, double* reference) {
    return reachOrClear(pidIface, reference, 1, [&](IPidControl& d) { return d.getReference(j, reference); });
}
bool ServerControlBoard::getReferences(double* references) {
    return reachOrClear(pidIface, references, axisCount, [&](IPidControl& d) { return d.getReferences(references); });
}
bool ServerControlBoard::getErrorLimit(int j, double* limit) {
    return reachOrClear(pidIface, limit, 1, [&](IPidControl& d) { return d.getErrorLimit(j, limit); });
}
bool ServerControlBoard::getErrorLimits(double* limits) {
    return reachOrClear(pidIface, limits, axisCount, [&](IPidControl& d) { return d.getErrorLimits(limits); });
}
bool ServerControlBoard::resetPid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.resetPid(j); });
}
bool ServerControlBoard::disablePid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.disablePid(j); });
}
bool ServerControlBoard::enablePid(int j) {
    return reach(pidIface, [&](IPidControl& d) { return d.enablePid(j); });
}
bool ServerControlBoard::setOffset(int j, double offset) {
    return reach(pidIface, [&](IPidControl& d) { return d.setOffset(j, offset); });
}

// IPositionControl, IVelocityControl and IEncoders

bool ServerControlBoard::getAxes(int* axes) {
    *axes = 0;
    return reachMotion([&](auto& d) { return d.getAxes(axes); });
}
bool ServerControlBoard::setPositionMode() {
    return reach(positionIface, [&](IPositionControl& d) { return d.setPositionMode(); });
}
bool ServerControlBoard::positionMove(const double* references) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionMove(references); });
}
bool ServerControlBoard::positionMove(int j, double reference) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionMove(j, reference); });
}
bool ServerControlBoard::positionRelative(const double* deltas) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionRelative(deltas); });
}
bool ServerControlBoard::positionRelative(int j, double delta) {
    return reach(positionIface, [&](IPositionControl& d) { return d.positionRelative(j, delta); });
}
bool ServerControlBoard::checkMotionDone(bool* flag) {
    const bool reached = reach(positionIface, [&](IPositionControl& d) { return d.checkMotionDone(flag); });
    if (positionIface == nullptr) {
        *flag = true;
    }
    return reached;
}
bool ServerControlBoard::checkMotionDone(int j, bool* flag) {
    const bool reached = reach(positionIface, [&](IPositionControl& d) { return d.checkMotionDone(j, flag); });
    if (positionIface == nullptr) {
        *flag = true;
    }
    return reached;
}
bool ServerControlBoard::setRefSpeed(int j, double speed) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefSpeed(j, speed); });
}
bool ServerControlBoard::setRefSpeeds(const double* speeds) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefSpeeds(speeds); });
}
bool ServerControlBoard::setRefAcceleration(int j, double acceleration) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefAcceleration(j, acceleration); });
}
bool ServerControlBoard::setRefAccelerations(const double* accelerations) {
    return reach(positionIface, [&](IPositionControl& d) { return d.setRefAccelerations(accelerations); });
}
bool ServerControlBoard::getRefSpeed(int j, double* speed) {
    return reachOrClear(positionIface, speed, 1, [&](IPositionControl& d) { return d.getRefSpeed(j, speed); });
}
bool ServerControlBoard::getRefSpeeds(double* speeds) {
    return reachOrClear(positionIface, speeds, axisCount, [&](IPositionControl& d) { return d.getRefSpeeds(speeds); });
}
bool ServerControlBoard::getRefAcceleration(int j, double* acceleration) {
    return reachOrClear(positionIface, acceleration, 1,
                        [&](IPositionControl& d) { return d.getRefAcceleration(j, acceleration); });
}
bool ServerControlBoard::getRefAccelerations(double* accelerations) {
    return reachOrClear(positionIface, accelerations, axisCount,
                        [&](IPositionControl& d) { return d.getRefAccelerations(accelerations); });
}
bool ServerControlBoard::stop() {
    return reach(positionIface, [&](IPositionControl& d) { return d.stop(); });
}
bool ServerControlBoard::stop(int j) {
    return reach(positionIface, [&](IPositionControl& d) { return d.stop(j); });
}
bool ServerControlBoard::setVelocityMode() {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.setVelocityMode(); });
}
bool ServerControlBoard::velocityMove(const double* speeds) {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.velocityMove(speeds); });
}
bool ServerControlBoard::velocityMove(int j, double speed) {
    return reach(velocityIface, [&](IVelocityControl& d) { return d.velocityMove(j, speed); });
}
bool ServerControlBoard::resetEncoder(int j) {
    return reach(encodersIface, [&](IEncoders& d) { return d.resetEncoder(j); });
}
bool ServerControlBoard::resetEncoders() {
    return reach(encodersIface, [&](IEncoders& d) { return d.resetEncoders(); });
}
bool ServerControlBoard::setEncoder(int j, double position) {
    return reach(encodersIface, [&](IEncoders& d) { return d.setEncoder(j, position); });
}
bool ServerControlBoard::setEncoders(const double* positions) {
    return reach(encodersIface, [&](IEncoders& d) { return d.setEncoders(positions); });
}
bool ServerControlBoard::getEncoder(int j, double* position) {
    return reachOrClear(encodersIface, position, 1, [&](IEncoders& d) { return d.getEncoder(j, position); });
}
bool ServerControlBoard::getEncoders(double* positions) {
    return reachOrClear(encodersIface, positions, axisCount, [&](IEncoders& d) { return d.getEncoders(positions); });
}
bool ServerControlBoard::getEncoderSpeed(int j, double* speed) {
    return reachOrClear(encodersIface, speed, 1, [&](IEncoders& d) { return d.getEncoderSpeed(j, speed); });
}
bool ServerControlBoard::getEncoderSpeeds(double* speeds) {
    return reachOrClear(encodersIface, speeds, axisCount, [&](IEncoders& d) { return d.getEncoderSpeeds(speeds); });
}
bool ServerControlBoard::getEncoderAcceleration(int j, double* acceleration) {
    return reachOrClear(encodersIface, acceleration, 1,
                        [&](IEncoders& d) { return d.getEncoderAcceleration(j, acceleration); });
}
bool ServerControlBoard::getEncoderAccelerations(double* accelerations) {
    return reachOrClear(encodersIface, accelerations, axisCount,
                        [&](IEncoders& d) { return d.getEncoderAccelerations(accelerations); });
}

// IAmplifierControl

bool ServerControlBoard::enableAmp(int j) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.enableAmp(j); });
}
bool ServerControlBoard::disableAmp(int j) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.disableAmp(j); });
}
bool ServerControlBoard::getCurrents(double* currents) {
    return reachOrClear(amplifierIface, currents, axisCount,
                        [&](IAmplifierControl& d) { return d.getCurrents(currents); });
}
bool ServerControlBoard::getCurrent(int j, double* current) {
    return reachOrClear(amplifierIface, current, 1, [&](IAmplifierControl& d) { return d.getCurrent(j, current); });
}
bool ServerControlBoard::setMaxCurrent(int j, double current) {
    return reach(amplifierIface, [&](IAmplifierControl& d) { return d.setMaxCurrent(j, current); });
}
bool ServerControlBoard::getAmpStatus(int* statuses) {
    return reachOrClear(amplifierIface, statuses, 1, [&](IAmplifierControl& d) { return d.getAmpStatus(statuses); });
}

// IControlLimits

bool ServerControlBoard::setLimits(int j, double min, double max) {
    return reach(limitsIface, [&](IControlLimits& d) { return d.setLimits(j, min, max); });
}
bool ServerControlBoard::getLimits(int j, double* min, double* max) {
    const impl::CallGate::Pass pass(gate);
    if (pass && limitsIface != nullptr) {
        return limitsIface->getLimits(j, min, max);
    }
    *min = *max = 0;
    return false;
}

// IControlCalibration and IControlCalibration2

bool ServerControlBoard::calibrate(int j, double parameter) {
    return reach(calibrationIface, [&](IControlCalibration& d) { return d.calibrate(j, parameter); });
}
bool ServerControlBoard::calibrate2(int j, unsigned int type, double p1, double p2, double p3) {
    return reach(calibration2Iface, [&](IControlCalibration2& d) { return d.calibrate2(j, type, p1, p2, p3); });
}
bool ServerControlBoard::done(int j) {
    return reach(calibration2Iface, [&](IControlCalibration2& d) { return d.done(j); });
}

// IAxisInfo

bool ServerControlBoard::getAxisName(int j, os::ConstString& name) {
    return reach(axisInfoIface, [&](IAxisInfo& d) { return d.getAxisName(j, name); });
}

DriverCreator* createServerControlBoardCreator() {
    return new DriverCreatorOf<ServerControlBoard>("controlboard", "controlboard", "ServerControlBoard");
}

} // namespace vorn::dev
