#include <vorn/dev/RemoteControlBoard.h>

#include <vorn/dev/impl/PidWire.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Network.h>
#include <vorn/os/Time.h>
#include <vorn/os/Vocab.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

namespace vorn::dev {
namespace {

using os::Vocab::encode;

constexpr int kDiagnosticPeriodMs = 1000;
/// Statistics are printed once this many states have come since the last time.
constexpr int kDiagnosticCount = 100;

} // namespace

// The state port

StateInputPort::StateInputPort() : arrivals(os::Time::now()) {}

void StateInputPort::onRead(sig::Vector& values) {
    const double arrival = os::Time::now();
    os::Stamp envelope;
    getEnvelope(envelope);
    const os::Lock lock(dataMutex);
    arrivals.note(arrival);
    hasData = true;
    lastVector = values;
    lastStamp = envelope;
}

bool StateInputPort::getLast(Reading& reading) {
    const os::Lock lock(dataMutex);
    if (!hasData) {
        return false;
    }
    reading.values = lastVector;
    reading.stamp = lastStamp;
    return true;
}

int StateInputPort::getCount() {
    const os::Lock lock(dataMutex);
    return arrivals.count;
}

StateInputPort::Statistics StateInputPort::readStatistics() {
    const os::Lock lock(dataMutex);
    const int count = arrivals.count;
    return {count, count > 0 ? arrivals.intervalSum / count * 1000 : 0, arrivals.minInterval * 1000,
            arrivals.maxInterval * 1000};
}

void StateInputPort::resetStatistics() {
    const os::Lock lock(dataMutex);
    arrivals.reset(os::Time::now());
}

/// Prints how the states have been coming, once a second when enough came.
class RemoteControlBoard::DiagnosticThread : public os::RateThread {
public:
    explicit DiagnosticThread(StateInputPort& port)
        : RateThread(kDiagnosticPeriodMs), port(port), name(port.getName()) {}
    ~DiagnosticThread() override { stop(); }

    void run() override {
        if (port.getCount() <= kDiagnosticCount) {
            return;
        }
        const StateInputPort::Statistics statistics = port.readStatistics();
        port.resetStatistics();
        std::printf("%s: %d msgs av:%.2lf min:%.2lf max:%.2lf [ms]\n", name.c_str(), statistics.count,
                    statistics.average, statistics.min, statistics.max);
    }

private:
    StateInputPort& port;
    const os::ConstString name;
};

// Opening

RemoteControlBoard::RemoteControlBoard() = default;

RemoteControlBoard::~RemoteControlBoard() { diagnostic.reset(); }

bool RemoteControlBoard::open(os::Searchable& config) {
    remoteName = config.find("remote").asString();
    localName = config.find("local").asString();
    const os::ConstString carrier =
        config.check("carrier", os::Value("udp"), "default carrier for streaming robot state").asString();
    if (!localName.empty() && !openPorts(localName)) {
        return false;
    }
    if (!remoteName.empty() && !connect(remoteName, localName, carrier)) {
        return false;
    }
    commandWriter.attach(commandPort);
    int count = 0;
    if (!getAxes(&count) || count <= 0) {
        std::puts("Problems with obtaining the number of controlled axes");
        return false;
    }
    axisCount = count;
    if (config.check("diagnostic")) {
        diagnostic = std::make_unique<DiagnosticThread>(statePort);
        diagnostic->start();
    }
    return true;
}

bool RemoteControlBoard::openPorts(const os::ConstString& local) {
    bool opened = true;
    for (auto [port, suffix] : {std::pair<os::Contactable*, const char*>{&rpcPort, "/rpc:o"},
                                {&commandPort, "/command:o"},
                                {&statePort, "/state:i"}}) {
        if (!port->open(local + suffix)) {
            std::printf("Cannot open the port %s%s\n", local.c_str(), suffix);
            opened = false;
        }
    }
    statePort.useCallback(statePort);
    return opened;
}

bool RemoteControlBoard::connect(const os::ConstString& remote, const os::ConstString& local,
                                 const os::ConstString& carrier) {
    struct Connection {
        os::ConstString source;
        os::ConstString target;
        os::ConstString carrier;
        os::ConstString serverSide;
    };
    const Connection connections[] = {
        {local + "/rpc:o", remote + "/rpc:i", "", remote + "/rpc:i"},
        {local + "/command:o", remote + "/command:i", carrier, remote + "/command:i"},
        {remote + "/state:o", local + "/state:i", carrier, remote + "/state:o"},
    };
    bool connected = true;
    for (const Connection& connection : connections) {
        if (!os::Network::connect(connection.source, connection.target, connection.carrier, true)) {
            std::printf("Problem connecting to %s, is the remote device available?\n", connection.serverSide.c_str());
            connected = false;
        }
    }
    return connected;
}

bool RemoteControlBoard::close() {
    diagnostic.reset();
    rpcPort.close();
    commandPort.close();
    statePort.close();
    return true;
}

// The rpc helpers

os::Bottle RemoteControlBoard::request(std::initializer_list<Word> words) const {
    os::Bottle bottle;
    for (const Word& word : words) {
        std::visit(
            [&](auto item) {
                using Item = decltype(item);
                if constexpr (std::is_same_v<Item, Code>) {
                    bottle.addVocab(item.code);
                } else if constexpr (std::is_same_v<Item, int>) {
                    bottle.addInt(item);
                } else if constexpr (std::is_same_v<Item, double>) {
                    bottle.addDouble(item);
                } else {
                    os::Bottle& list = bottle.addList();
                    for (int i = 0; i < axisCount; ++i) {
                        list.addDouble(item[i]);
                    }
                }
            },
            word);
    }
    return bottle;
}

bool RemoteControlBoard::exchange(const os::Bottle& command, os::Bottle& reply) {
    os::Bottle sent = command;
    return rpcPort.write(sent, reply) && reply.size() > 0 && reply.get(0).asVocab() != encode("fail");
}

bool RemoteControlBoard::send(std::initializer_list<Word> words) {
    os::Bottle reply;
    return exchange(request(words), reply);
}

bool RemoteControlBoard::sendPid(std::initializer_list<Word> words, const Pid& pid) {
    os::Bottle command = request(words);
    impl::addPid(command, pid);
    os::Bottle reply;
    return exchange(command, reply);
}

void RemoteControlBoard::checkStamp(const os::Bottle& reply) {
    if (reply.get(3).asVocab() == encode("tsta")) {
        const os::Lock lock(stampMutex);
        lastStamp = os::Stamp(reply.get(4).asInt(), reply.get(5).asDouble());
    }
}

/// Without a place for the value, only asks.
bool RemoteControlBoard::get(std::initializer_list<Word> words, double* value) {
    os::Bottle reply;
    if (!exchange(request(words), reply) || reply.get(2).isNull()) {
        return false;
    }
    if (value != nullptr) {
        *value = reply.get(2).asDouble();
    }
    checkStamp(reply);
    return true;
}

bool RemoteControlBoard::getList(std::initializer_list<Word> words, double* values) {
    os::Bottle reply;
    if (!exchange(request(words), reply) || !reply.get(2).isList()) {
        return false;
    }
    const os::Bottle& list = *reply.get(2).asList();
    for (int i = 0; i < axisCount; ++i) {
        values[i] = list.get(i).asDouble();
    }
    checkStamp(reply);
    return true;
}

bool RemoteControlBoard::getPidReply(std::initializer_list<Word> words, os::Bottle& reply) {
    return exchange(request(words), reply) && reply.get(2).isList();
}

bool RemoteControlBoard::stream(int code, const double* values) {
    os::PortablePair<os::Bottle, sig::Vector>& command = commandWriter.prepare();
    command.head.clear();
    command.head.addVocab(code);
    command.body.resize(axisCount);
    std::copy_n(values, axisCount, command.body.data());
    commandWriter.write(false);
    return true;
}

namespace {

constexpr RemoteControlBoard::Code kGet{encode("get")};
constexpr RemoteControlBoard::Code kSet{encode("set")};
constexpr RemoteControlBoard::Code kTorque{encode("torq")};
constexpr RemoteControlBoard::Code kMode{encode("icmd")};

} // namespace

// IPidControl

bool RemoteControlBoard::setPid(int j, const Pid& pid) { return sendPid({kSet, Code{encode("pid")}, j}, pid); }
bool RemoteControlBoard::setPids(const Pid* pids) {
    os::Bottle command = request({kSet, Code{encode("pids")}});
    os::Bottle& list = command.addList();
    for (int j = 0; j < axisCount; ++j) {
        impl::addPid(list, pids[j]);
    }
    os::Bottle reply;
    return exchange(command, reply);
}
bool RemoteControlBoard::setReference(int j, double reference) {
    return send({kSet, Code{encode("ref")}, j, reference});
}
bool RemoteControlBoard::setReferences(const double* references) {
    return send({kSet, Code{encode("refs")}, references});
}
bool RemoteControlBoard::setErrorLimit(int j, double limit) { return send({kSet, Code{encode("lim")}, j, limit}); }
bool RemoteControlBoard::setErrorLimits(const double* limits) { return send({kSet, Code{encode("lims")}, limits}); }
bool RemoteControlBoard::getError(int j, double* error) { return get({kGet, Code{encode("err")}, j}, error); }
bool RemoteControlBoard::getErrors(double* errors) { return getList({kGet, Code{encode("errs")}}, errors); }
bool RemoteControlBoard::getOutput(int j, double* output) { return get({kGet, Code{encode("out")}, j}, output); }
bool RemoteControlBoard::getOutputs(double* outputs) { return getList({kGet, Code{encode("outs")}}, outputs); }
bool RemoteControlBoard::getPid(int j, Pid* pid) {
    os::Bottle reply;
    if (!getPidReply({kGet, Code{encode("pid")}, j}, reply)) {
        return false;
    }
    *pid = impl::readPid(*reply.get(2).asList());
    return true;
}
bool RemoteControlBoard::getPids(Pid* pids) {
    os::Bottle reply;
    if (!getPidReply({kGet, Code{encode("pids")}}, reply)) {
        return false;
    }
    const os::Bottle& list = *reply.get(2).asList();
    for (int j = 0; j < axisCount; ++j) {
        if (!list.get(j).isList()) {
            return false;
        }
        pids[j] = impl::readPid(*list.get(j).asList());
    }
    return true;
}
bool RemoteControlBoard::getReference(int j, double* reference) {
    return get({kGet, Code{encode("ref")}, j}, reference);
}
bool RemoteControlBoard::getReferences(double* references) { return getList({kGet, Code{encode("refs")}}, references); }
bool RemoteControlBoard::getErrorLimit(int j, double* limit) { return get({kGet, Code{encode("lim")}, j}, limit); }
bool RemoteControlBoard::getErrorLimits(double* limits) { return getList({kGet, Code{encode("lims")}}, limits); }
bool RemoteControlBoard::resetPid(int j) { return send({kSet, Code{encode("res")}, j}); }
bool RemoteControlBoard::disablePid(int j) { return send({kSet, Code{encode("dis")}, j}); }
bool RemoteControlBoard::enablePid(int j) { return send({kSet, Code{encode("ena")}, j}); }
bool RemoteControlBoard::setOffset(int j, double offset) { return send({kSet, Code{encode("off")}, j, offset}); }

// IPositionControl, IVelocityControl and IEncoders

bool RemoteControlBoard::getAxes(int* axes) {
    double count = 0;
    if (!get({kGet, Code{encode("axes")}}, &count)) {
        return false;
    }
    *axes = static_cast<int>(count);
    return true;
}
bool RemoteControlBoard::setPositionMode() { return send({kSet, Code{encode("posd")}}); }
bool RemoteControlBoard::positionMove(const double* references) { return stream(encode("poss"), references); }
bool RemoteControlBoard::positionMove(int j, double reference) {
    return send({kSet, Code{encode("pos")}, j, reference});
}
bool RemoteControlBoard::positionRelative(const double* deltas) { return send({kSet, Code{encode("rels")}, deltas}); }
bool RemoteControlBoard::positionRelative(int j, double delta) { return send({kSet, Code{encode("rel")}, j, delta}); }
bool RemoteControlBoard::checkMotionDone(bool* flag) {
    double done = 0;
    if (!get({kGet, Code{encode("dons")}}, &done)) {
        return false;
    }
    *flag = static_cast<int>(done) != 0;
    return true;
}
bool RemoteControlBoard::checkMotionDone(int j, bool* flag) {
    double done = 0;
    if (!get({kGet, Code{encode("don")}, j}, &done)) {
        return false;
    }
    *flag = static_cast<int>(done) != 0;
    return true;
}
bool RemoteControlBoard::setRefSpeed(int j, double speed) { return send({kSet, Code{encode("vel")}, j, speed}); }
bool RemoteControlBoard::setRefSpeeds(const double* speeds) { return send({kSet, Code{encode("vels")}, speeds}); }
bool RemoteControlBoard::setRefAcceleration(int j, double acceleration) {
    return send({kSet, Code{encode("acc")}, j, acceleration});
}
bool RemoteControlBoard::setRefAccelerations(const double* accelerations) {
    return send({kSet, Code{encode("accs")}, accelerations});
}
bool RemoteControlBoard::getRefSpeed(int j, double* speed) { return get({kGet, Code{encode("vel")}, j}, speed); }
bool RemoteControlBoard::getRefSpeeds(double* speeds) { return getList({kGet, Code{encode("vels")}}, speeds); }
bool RemoteControlBoard::getRefAcceleration(int j, double* acceleration) {
    return get({kGet, Code{encode("acc")}, j}, acceleration);
}
bool RemoteControlBoard::getRefAccelerations(double* accelerations) {
    return getList({kGet, Code{encode("accs")}}, accelerations);
}
bool RemoteControlBoard::stop() { return send({kSet, Code{encode("stos")}}); }
bool RemoteControlBoard::stop(int j) { return send({kSet, Code{encode("sto")}, j}); }
bool RemoteControlBoard::setVelocityMode() { return send({kSet, Code{encode("veld")}}); }
bool RemoteControlBoard::velocityMove(const double* speeds) { return stream(encode("vmos"), speeds); }
bool RemoteControlBoard::velocityMove(int j, double speed) { return send({kSet, Code{encode("vmo")}, j, speed}); }
bool RemoteControlBoard::resetEncoder(int j) { return send({kSet, Code{encode("ere")}, j}); }
bool RemoteControlBoard::resetEncoders() { return send({kSet, Code{encode("eres")}}); }
bool RemoteControlBoard::setEncoder(int j, double position) { return send({kSet, Code{encode("enc")}, j, position}); }
bool RemoteControlBoard::setEncoders(const double* positions) { return send({kSet, Code{encode("encs")}, positions}); }
bool RemoteControlBoard::getEncoder(int j, double* position) { return get({kGet, Code{encode("enc")}, j}, position); }
bool RemoteControlBoard::getEncoders(double* positions) {
    StateInputPort::Reading reading;
    {
        const os::Lock lock(stampMutex);
        if (!statePort.getLast(reading)) {
            return false;
        }
        lastStamp = reading.stamp;
    }
    if (static_cast<int>(reading.values.size()) != axisCount) {
        std::fprintf(stderr, "tmp.size: %d  nj %d\n", static_cast<int>(reading.values.size()), axisCount);
        if (static_cast<int>(reading.values.size()) < axisCount) {
            return false;
        }
    }
    std::copy_n(reading.values.data(), axisCount, positions);
    return true;
}
bool RemoteControlBoard::getEncoderSpeed(int j, double* speed) { return get({kGet, Code{encode("esp")}, j}, speed); }
bool RemoteControlBoard::getEncoderSpeeds(double* speeds) { return getList({kGet, Code{encode("esps")}}, speeds); }
bool RemoteControlBoard::getEncoderAcceleration(int j, double* acceleration) {
    return get({kGet, Code{encode("eac")}, j}, acceleration);
}
bool RemoteControlBoard::getEncoderAccelerations(double* accelerations) {
    return getList({kGet, Code{encode("eacs")}}, accelerations);
}

// IAmplifierControl

bool RemoteControlBoard::enableAmp(int j) { return send({kSet, Code{encode("aen")}, j}); }
bool RemoteControlBoard::disableAmp(int j) { return send({kSet, Code{encode("adi")}, j}); }
bool RemoteControlBoard::getCurrents(double* currents) { return getList({kGet, Code{encode("acus")}}, currents); }
bool RemoteControlBoard::getCurrent(int j, double* current) { return get({kGet, Code{encode("acu")}, j}, current); }
bool RemoteControlBoard::setMaxCurrent(int j, double current) { return send({kSet, Code{encode("maxc")}, j, current}); }
bool RemoteControlBoard::getAmpStatus(int* statuses) {
    double status = 0;
    if (!get({kGet, Code{encode("asta")}}, &status)) {
        return false;
    }
    statuses[0] = static_cast<int>(status);
    return true;
}

// IControlLimits and IAxisInfo

bool RemoteControlBoard::setLimits(int j, double min, double max) {
    return send({kSet, Code{encode("llim")}, j, min, max});
}
bool RemoteControlBoard::getLimits(int j, double* min, double* max) {
    os::Bottle reply;
    if (!exchange(request({kGet, Code{encode("llim")}, j}), reply) || reply.get(3).isNull()) {
        return false;
    }
    *min = reply.get(2).asDouble();
    *max = reply.get(3).asDouble();
    return true;
}
bool RemoteControlBoard::getAxisName(int j, os::ConstString& name) {
    os::Bottle reply;
    if (!exchange(request({kGet, Code{encode("name")}, j}), reply) || reply.get(2).isNull()) {
        return false;
    }
    name = reply.get(2).toString();
    return true;
}

// IPreciselyTimed

os::Stamp RemoteControlBoard::getLastInputStamp() {
    const os::Lock lock(stampMutex);
    return lastStamp;
}

// IControlCalibration2

bool RemoteControlBoard::calibrate2(int j, unsigned int type, double p1, double p2, double p3) {
    return send({Code{encode("calj")}, j, static_cast<int>(type), p1, p2, p3});
}
bool RemoteControlBoard::done(int j) { return send({Code{encode("cald")}, j}); }
bool RemoteControlBoard::calibrate() { return send({Code{encode("cal")}}); }
bool RemoteControlBoard::park(bool /*wait*/) { return send({Code{encode("park")}}); }
bool RemoteControlBoard::abortCalibration() { return send({Code{encode("abca")}}); }
bool RemoteControlBoard::abortPark() { return send({Code{encode("abpa")}}); }

// ITorqueControl

bool RemoteControlBoard::setTorqueMode() { return send({kSet, Code{encode("trqd")}}); }
bool RemoteControlBoard::getRefTorques(double* torques) {
    return getList({kGet, kTorque, Code{encode("refs")}}, torques);
}
bool RemoteControlBoard::getRefTorque(int j, double* torque) {
    return get({kGet, kTorque, Code{encode("ref")}, j}, torque);
}
bool RemoteControlBoard::setRefTorques(const double* torques) {
    return send({kSet, kTorque, Code{encode("refs")}, torques});
}
bool RemoteControlBoard::setRefTorque(int j, double torque) {
    return send({kSet, kTorque, Code{encode("ref")}, j, torque});
}
bool RemoteControlBoard::getTorque(int j, double* torque) {
    return get({kGet, kTorque, Code{encode("trq")}, j}, torque);
}
bool RemoteControlBoard::getTorques(double* torques) { return getList({kGet, kTorque, Code{encode("trqs")}}, torques); }
bool RemoteControlBoard::setTorquePid(int j, const Pid& pid) {
    return sendPid({kSet, kTorque, Code{encode("pid")}, j}, pid);
}
bool RemoteControlBoard::setTorquePids(const Pid* pids) {
    for (int j = 0; j < axisCount; ++j) {
        if (!setTorquePid(j, pids[j])) {
            return false;
        }
    }
    return true;
}
bool RemoteControlBoard::setTorqueErrorLimit(int j, double limit) {
    return send({kSet, kTorque, Code{encode("lim")}, j, limit});
}
bool RemoteControlBoard::setTorqueErrorLimits(const double* limits) {
    return send({kSet, kTorque, Code{encode("lim")}, limits});
}
bool RemoteControlBoard::getTorqueError(int j, double* error) {
    return get({kGet, kTorque, Code{encode("err")}, j}, error);
}
bool RemoteControlBoard::getTorqueErrors(double* errors) {
    return getList({kGet, kTorque, Code{encode("errs")}}, errors);
}
bool RemoteControlBoard::getTorquePidOutput(int j, double* output) {
    return get({kGet, kTorque, Code{encode("out")}, j}, output);
}
bool RemoteControlBoard::getTorquePidOutputs(double* outputs) {
    return getList({kGet, kTorque, Code{encode("outs")}}, outputs);
}
bool RemoteControlBoard::getTorquePid(int j, Pid* pid) {
    os::Bottle reply;
    if (!getPidReply({kGet, kTorque, Code{encode("pid")}, j}, reply)) {
        return false;
    }
    *pid = impl::readPid(*reply.get(2).asList());
    return true;
}
bool RemoteControlBoard::getTorquePids(Pid* pids) {
    for (int j = 0; j < axisCount; ++j) {
        if (!getTorquePid(j, &pids[j])) {
            return false;
        }
    }
    return true;
}
bool RemoteControlBoard::getTorqueErrorLimit(int j, double* limit) {
    return get({kGet, kTorque, Code{encode("lim")}, j}, limit);
}
bool RemoteControlBoard::getTorqueErrorLimits(double* limits) {
    return getList({kGet, kTorque, Code{encode("lim")}}, limits);
}
bool RemoteControlBoard::resetTorquePid(int j) { return send({kSet, kTorque, Code{encode("res")}, j}); }
bool RemoteControlBoard::disableTorquePid(int j) { return send({kSet, kTorque, Code{encode("dis")}, j}); }
bool RemoteControlBoard::enableTorquePid(int j) { return send({kSet, kTorque, Code{encode("ena")}, j}); }
bool RemoteControlBoard::setTorqueOffset(int j, double offset) {
    return send({kSet, kTorque, Code{encode("off")}, j, offset});
}

// IControlMode and IOpenLoopControl

bool RemoteControlBoard::setPositionMode(int j) { return send({kMode, kSet, Code{encode("cmp")}, j}); }
bool RemoteControlBoard::setVelocityMode(int j) { return send({kMode, kSet, Code{encode("cmv")}, j}); }
bool RemoteControlBoard::setTorqueMode(int j) { return send({kMode, kSet, Code{encode("cmt")}, j}); }
bool RemoteControlBoard::setOpenLoopMode(int j) { return send({kMode, kSet, Code{encode("cmol")}, j}); }
bool RemoteControlBoard::getControlMode(int j, int* mode) {
    os::Bottle reply;
    os::Bottle command = request({kMode, kGet, Code{encode("cmod")}, j});
    if (!rpcPort.write(command, reply)) {
        return false;
    }
    const bool named = reply.get(0).asVocab() == encode("is") && reply.get(1).isInt() && reply.get(1).asInt() == j &&
                       reply.get(2).asVocab() == encode("cmod") && reply.get(3).isVocab();
    if (named) {
        *mode = reply.get(3).asVocab();
    }
    return named;
}
bool RemoteControlBoard::setOutput(int j, double output) { return send({kSet, Code{encode("out")}, j, output}); }
bool RemoteControlBoard::setOutputs(const double* outputs) { return stream(encode("outs"), outputs); }

DriverCreator* createRemoteControlBoardCreator() {
    return new DriverCreatorOf<RemoteControlBoard>("remote_controlboard", "controlboard", "RemoteControlBoard");
}

} // namespace vorn::dev
