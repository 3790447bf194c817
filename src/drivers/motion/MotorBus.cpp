#include "motion/MotorBus.h"

#include <vorn/os/Lock.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vorn::dev::motion {
namespace {

/// Far more than a backlog needs, but a flood cannot keep one cycle from ending.
constexpr int kMaxReadsPerCycle = 32;

bool areValid(std::span<const Command> commands) { return std::ranges::all_of(commands, &Command::isValid); }

} // namespace

MotorBus::MotorBus(MotionControlParameters parameters, CanBusResources& resources, os::Clock& clock)
    : parameters(std::move(parameters)),
      label(this->parameters.label()),
      clock(clock),
      sensors(this->parameters.sensors.begin(), this->parameters.sensors.end()),
      resources(resources),
      decoder(this->parameters.layout, label, clock.now()),
      requests(label) {}

void MotorBus::startSensors() {
    const os::Lock lock(mutex);
    for (AnalogSensor& sensor : sensors) {
        sensor.start(resources, clock);
    }
}

void MotorBus::stopSensors() {
    const os::Lock lock(mutex);
    for (const AnalogSensor& sensor : sensors) {
        sensor.stop(resources);
    }
}

bool MotorBus::send(std::span<const Command> commands) {
    if (!areValid(commands)) {
        return false;
    }
    std::vector<Frame> frames;
    for (const Command& command : commands) {
        if (parameters.layout.isPresent(command.getAxis())) {
            frames.push_back(command.addressedTo(parameters.layout.addressOf(command.getAxis())));
        }
    }
    const os::Lock lock(mutex);
    return resources.write(frames);
}

bool MotorBus::sendEach(std::span<const Command> commands) {
    return areValid(commands) &&
           std::ranges::all_of(commands, [this](const Command& command) { return send(command); });
}

bool MotorBus::ask(CommandCode code, int firstAxis, std::span<Frame> replies) {
    const BoardLayout& layout = parameters.layout;
    std::ranges::fill(replies, Frame{});
    std::vector<int> axes;
    std::vector<Frame> frames;
    for (int axis = firstAxis; axis < firstAxis + std::ssize(replies); ++axis) {
        if (layout.isPresent(axis)) {
            axes.push_back(axis);
            frames.push_back(Command(axis, code).addressedTo(layout.addressOf(axis)));
        }
    }
    if (axes.empty()) {
        return true;
    }

    os::WaitLock lock(mutex);
    const std::optional<int> thread = abandoned ? std::nullopt : threadPool.findOrRegister();
    if (!thread || !resources.write(frames)) {
        return false;
    }
    Transaction transaction{.thread = *thread};
    const auto deadline = clock.now() + parameters.timeout;
    for (const int axis : axes) {
        requests.add({layout.addressOf(axis), axis, code, deadline, &transaction, &replies[axis - firstAxis]});
    }
    transaction.finished.wait(lock, [&transaction] { return transaction.pending == 0; });
    if (transaction.failed) {
        std::ranges::fill(replies, Frame{});
    }
    return !transaction.failed;
}

void MotorBus::abandonRequests() {
    const os::Lock lock(mutex);
    abandoned = true;
    requests.failAll();
}

bool MotorBus::admitCaller() {
    const os::Lock lock(mutex);
    return threadPool.findOrRegister().has_value();
}

void MotorBus::readStates(AxisField field, int firstAxis, std::span<double> values) {
    const os::Lock lock(mutex);
    int axis = firstAxis;
    for (double& value : values) {
        value = decoder.stateOf(axis++).*field;
    }
}

void MotorBus::poll() {
    const os::Lock lock(mutex);
    // Taken before reading, so that a reply that came in time is routed however long this thread is held up.
    const auto start = clock.now();
    for (int reads = 0; reads < kMaxReadsPerCycle; ++reads) {
        if (receive()) {
            break;
        }
    }
    requests.expire(start);
}

bool MotorBus::receive() {
    if (!resources.read()) {
        std::fprintf(stderr, "%s CAN: read failed\n", label.c_str());
    }
    const std::span<const Frame> frames = resources.getFrames();
    const auto now = clock.now();
    decoder.decode(frames, now);
    for (AnalogSensor& sensor : sensors) {
        if (!sensor.handleFrames(frames, now)) {
            std::fprintf(stderr, "%s analog sensor received unexpected class 0x03 messages\n", label.c_str());
        }
    }
    requests.route(frames);
    return frames.size() < CanBusResources::kBufferSize;
}

void MotorBus::startReporting() {
    const os::Lock lock(mutex);
    lastReport = clock.now();
}

void MotorBus::reportIfDue(os::RateThread& thread) {
    const os::Lock lock(mutex);
    const auto now = clock.now();
    if (now - lastReport <= BroadcastDecoder::kReportInterval) {
        return;
    }
    std::fprintf(stderr, "%s thread ran %u times, req.dT:%d[ms], av.dT:%.2lf[ms] av.loopT :%.2lf[ms]\n", label.c_str(),
                 thread.getIterations(), static_cast<int>(parameters.polling.count()), thread.getEstimatedPeriod(),
                 thread.getEstimatedUsedTime());
    thread.resetStatistics();
    reportDeviceErrors();
    decoder.report(now, now - lastReport);
    reportSensors();
    lastReport = now;
}

void MotorBus::reportDeviceErrors() {
    if (const auto errors = resources.getErrors()) {
        std::fprintf(stderr, "    Errors: %u Can ovr:%u In ovr: %u Out ovr: %u, Bus off:%d\n", errors->errors,
                     errors->overruns, errors->receiveOverruns, errors->sendOverruns, errors->busOff);
    } else {
        std::fputs("     Device has no error interface\n", stderr);
    }
}

void MotorBus::reportSensors() {
    for (AnalogSensor& sensor : sensors) {
        const AnalogSensor::Counters counters = sensor.takeCounters();
        if (counters.saturations != 0 || counters.errors != 0 || counters.timeouts != 0) {
            std::fprintf(stderr, "%s analog %s saturated:%u errors: %u timeout:%u\n", label.c_str(),
                         sensor.getDeviceId().c_str(), counters.saturations, counters.errors, counters.timeouts);
        }
    }
}

} // namespace vorn::dev::motion
