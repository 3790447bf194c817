#include <vorn/dev/AnalogSensorClient.h>

#include <vorn/os/Lock.h>
#include <vorn/os/Network.h>
#include <vorn/os/Time.h>
#include <vorn/os/Value.h>

#include <algorithm>
#include <cstdio>

namespace vorn::dev {

InputPortProcessor::InputPortProcessor() : arrivals(os::Time::now()) {}

/// A reading with an envelope is judged by the time in it, one without by the time it came.
void InputPortProcessor::onRead(sig::Vector& values) {
    const double arrival = os::Time::now();
    os::Stamp envelope;
    getEnvelope(envelope);
    const os::Lock lock(dataMutex);
    const bool enveloped = envelope.isValid() && envelope.getTime() > 0;
    const bool isFirst = arrivals.count == 0;
    const double interval = arrivals.note(arrival);
    if (!isFirst) {
        const double gap = enveloped && lastStamp.isValid() ? envelope.getTime() - lastStamp.getTime() : interval;
        state = gap < kTimeout ? IAnalogSensor::STATUS_OK : IAnalogSensor::STATUS_TIMEOUT;
    }
    lastVector = values;
    lastStamp = enveloped ? envelope : os::Stamp(arrivals.count - 1, arrival);
}

int InputPortProcessor::currentState() const {
    if (state == IAnalogSensor::STATUS_OK && os::Time::now() - arrivals.lastArrival >= kTimeout) {
        return IAnalogSensor::STATUS_TIMEOUT;
    }
    return state;
}

int InputPortProcessor::readLast(sig::Vector& values, os::Stamp& stamp) {
    const os::Lock lock(dataMutex);
    if (arrivals.count == 0) {
        return IAnalogSensor::STATUS_ERROR;
    }
    values = lastVector;
    stamp = lastStamp;
    return currentState();
}

int InputPortProcessor::getChannels() {
    const os::Lock lock(dataMutex);
    return arrivals.count > 0 ? static_cast<int>(lastVector.size()) : 0;
}

bool AnalogSensorClient::open(os::Searchable& config) {
    remoteName = config.find("remote").asString();
    localName = config.find("local").asString();
    const os::ConstString carrier =
        config.check("carrier", os::Value("udp"), "default carrier for streaming robot state").asString();
    if (localName.empty()) {
        std::fputs("AnalogSensorClient::open() error you have to provide valid local name\n", stderr);
        return false;
    }
    if (remoteName.empty()) {
        std::fputs("AnalogSensorClient::open() error you have to provide valid remote name\n", stderr);
        return false;
    }
    if (!processor.open(localName)) {
        std::fputs("AnalogSensorClient::open() error could not open port, check network\n", stderr);
        return false;
    }
    processor.useCallback(processor);
    if (!os::Network::connect(remoteName, localName, carrier, true)) {
        std::fprintf(stderr, "AnalogSensorClient::open() error could not connect to %s\n", remoteName.c_str());
        return false;
    }
    return true;
}

bool AnalogSensorClient::close() {
    processor.close();
    return true;
}

int AnalogSensorClient::read(sig::Vector& values) {
    os::Stamp stamp;
    const int state = processor.readLast(values, stamp);
    if (state != STATUS_ERROR) {
        const os::Lock lock(stampMutex);
        lastStamp = stamp;
    }
    return state;
}

int AnalogSensorClient::getChannels() { return processor.getChannels(); }

os::Stamp AnalogSensorClient::getLastInputStamp() {
    const os::Lock lock(stampMutex);
    return lastStamp;
}

DriverCreator* createAnalogSensorClientCreator() {
    return new DriverCreatorOf<AnalogSensorClient>("analogsensorclient", "", "AnalogSensorClient");
}

} // namespace vorn::dev
