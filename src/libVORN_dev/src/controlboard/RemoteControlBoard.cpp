/*
 * Controls a board elsewhere on the network over three ports: rpc for requests that want an
 * answer, a command port for streamed targets, and a state port that receives the encoder values.
 * open creates and connects the ports and then asks for the number of axes, which sizes the lists
 * sent and read later. request builds a command from words, exchange sends it and judges the
 * reply, and send, get and getList build on these two. Incoming states are stored under a mutex,
 * and callers take copies.
 */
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
    // Taken before the lock, so that waiting for a reader does not count as part of the interval
    // between states.
    const double arrival = os::Time::now();
    os::Stamp envelope;
    getEnvelope(envelope);
    // Values and stamp change under one lock, so getLast pairs the values with the stamp they came
    // with.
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
    // The sums are in seconds and the results in milliseconds: a count of 200 with a sum of 2
    // gives 2 / 200 * 1000 = 10. The test for 0 avoids a division by zero.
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
    // Stops the thread here, while run can still use port and name; by the time of the base
    // destructor they are gone.
    ~DiagnosticThread() override { stop(); }

    void run() override {
        // Too few states leave the counters running: at 30 states a second, the first line comes
        // after the fourth period, with 120.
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

// The thread refers to statePort, so it ends before any member is destroyed.
RemoteControlBoard::~RemoteControlBoard() { diagnostic.reset(); }

bool RemoteControlBoard::open(os::Searchable& config) {
    remoteName = config.find("remote").asString();
    localName = config.find("local").asString();
    const os::ConstString carrier =
        config.check("carrier", os::Value("udp"), "default carrier for streaming robot state").asString();
    // Ports are opened before they are connected, because connect refers to them by name. An empty
    // name skips its step.
    if (!localName.empty() && !openPorts(localName)) {
        return false;
    }
    if (!remoteName.empty() && !connect(remoteName, localName, carrier)) {
        return false;
    }
    commandWriter.attach(commandPort);
    int count = 0;
    // This is the first rpc exchange, so a server that does not answer fails the opening here.
    // axisCount must be set before a list is sent or read.
    if (!getAxes(&count) || count <= 0) {
        std::puts("Problems with obtaining the number of controlled axes");
        return false;
    }
    axisCount = count;
    // Created only now, since its constructor copies the name of the state port.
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
        // A failure does not end the loop, so each port that cannot be opened is reported.
        if (!port->open(local + suffix)) {
            std::printf("Cannot open the port %s%s\n", local.c_str(), suffix);
            opened = false;
        }
    }
    // The port is its own callback, so arriving states go to onRead.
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
    // State flows from the server to here, so its source is the remote port; the other two start
    // locally. serverSide is used only in the message.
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
                    // The remaining kind of word is a pointer to one double per axis; the array
                    // has to hold axisCount values.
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
    // Delivery, a nonempty reply and a first word other than fail are all needed; (ok) and (is
    // ...) both pass.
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
    // In (is enc 1.5 tsta 7 12.5), 7 and 12.5 become the stamp. Without tsta at index 3 the
    // earlier stamp stays.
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
    // The buffer from prepare may hold an earlier command, so the head is emptied before the code
    // is added.
    command.head.clear();
    command.head.addVocab(code);
    command.body.resize(axisCount);
    std::copy_n(values, axisCount, command.body.data());
    commandWriter.write(false);
    // True means handed to the writer; the device's outcome is not reported back.
    return true;
}

DriverCreator* createRemoteControlBoardCreator() {
    return new DriverCreatorOf<RemoteControlBoard>("remote_controlboard", "controlboard", "RemoteControlBoard");
}

} // namespace vorn::dev
