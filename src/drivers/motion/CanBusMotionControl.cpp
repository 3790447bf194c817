// Opening and closing, and the few helpers that carry all the operations.

#include "motion/CanBusMotionControl.h"

#include <algorithm>
#include <cstdio>

namespace vorn::dev {

using namespace motion;

namespace {

// A placeholder for the base class: open sets the configured polling period before it starts the
// thread.
constexpr int kInitialPeriodMs = 10;

/// The value in a reply that has only one.
double valueOf(const Frame& reply, CommandCode code) {
    // Byte 0 of a reply is not part of the value. A length of 3 thus leaves two bytes for a 16-bit
    // value, and a longer reply holds a 32-bit one.
    return replyLength(code) > 3 ? reply.int32At(1) : reply.int16At(1);
}

/// Calls `action` with each adaptor of the driver.
template <typename Action>
void forEachAdaptor(CanBusMotionControl& driver, Action action) {
    // The casts pick one base at a time, because a name that several bases declare would be
    // ambiguous on the driver itself. An adaptor left out of this list would be neither
    // initialized by open nor uninitialized on closing.
    action(static_cast<ImplementPositionControl<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementVelocityControl<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementPidControl<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementEncoders<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementControlCalibration<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementControlCalibration2<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementAmplifierControl<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementControlLimits<CanBusMotionControl>&>(driver));
    action(static_cast<ImplementControlMode&>(driver));
    action(static_cast<ImplementTorqueControl&>(driver));
    action(static_cast<ImplementOpenLoopControl&>(driver));
}

} // namespace

CanBusMotionControl::CanBusMotionControl()
    : RateThread(kInitialPeriodMs),
      ImplementPositionControl(this),
      ImplementVelocityControl(this),
      ImplementPidControl(this),
      ImplementEncoders(this),
      ImplementControlCalibration(this),
      ImplementControlCalibration2(this),
      ImplementAmplifierControl(this),
      ImplementControlLimits(this),
      ImplementTorqueControl(this),
      ImplementOpenLoopControl(this),
      ImplementControlMode(this) {}

CanBusMotionControl::~CanBusMotionControl() {
    // The thread and the callers have to be gone while the members they use still exist; the base
    // class destructors run too late for that.
    if (bus) {
        endOperations();
    }
}

bool CanBusMotionControl::open(os::Searchable& config) {
    std::puts("Opening CanBusMotionControl Control");
    const auto parameters = MotionControlParameters::read(config);
    if (!parameters) {
        return false;
    }
    os::Property options = parameters->canDeviceOptions(config);
    if (!resources.initialize(options)) {
        return false;
    }
    bus = std::make_unique<MotorBus>(*parameters, resources, os::Clock::system());
    // Values from an earlier opening must not carry over.
    std::fill(refSpeeds.begin(), refSpeeds.end(), 0.0);
    std::fill(refAccelerations.begin(), refAccelerations.end(), 0.0);
    forEachAdaptor(*this, [&parameters](auto& adaptor) { parameters->layout.initialize(adaptor); });
    // The bus and the adaptors have to be ready before this, since callers can enter from here on.
    // It cannot come later either: setUpBoards uses the ordinary operations, which fail while the
    // gate is closed.
    gate.open();

    setUpBoards(*parameters);
    bus->startSensors();
    setRate(static_cast<int>(parameters->polling.count()));
    if (!start()) {
        // By now the gate is open and the boards are configured, so the whole sequence has to be
        // undone.
        close();
        return false;
    }
    return true;
}

// Loops over j go through the adaptors, which take joints; loops over axis send straight to the
// boards in their own order. With a permuted axis map the two differ. Results are ignored, so a
// board that fails to take a setting does not stop the opening.
void CanBusMotionControl::setUpBoards(const MotionControlParameters& parameters) {
    const int joints = parameters.layout.joints;
    setPids(parameters.pids.data());
    for (int axis = 0; axis < joints; ++axis) {
        const double mask = parameters.broadcastMasks[axis];
        send32(axis, SET_BROADCAST_MASK, &mask);
    }
    for (int j = 0; j < joints; ++j) {
        setLimits(j, parameters.minAngles[j], parameters.maxAngles[j]);
        setMaxCurrent(j, parameters.currentLimits[j]);
    }
    for (int axis = 0; axis < joints; ++axis) {
        const double shift = parameters.velocityShifts[axis];
        send16(axis, SET_VELOCITY_SHIFT, &shift);
    }
    // The joints are left disabled until a caller enables them.
    disableJoints();
}

void CanBusMotionControl::disableJoints() {
    for (int j = 0; j < bus->getAxisCount(); ++j) {
        disablePid(j);
        disableAmp(j);
    }
}

bool CanBusMotionControl::close() {
    if (bus) {
        // These commands must go out before endOperations, because closing the gate makes every
        // later send fail. Without a bus, as on a second call, only the resources are released.
        disableJoints();
        const double noBroadcasts = 0;
        for (int axis = 0; axis < bus->getAxisCount(); ++axis) {
            send32(axis, SET_BROADCAST_MASK, &noBroadcasts);
        }
        endOperations();
        bus->stopSensors();
        bus.reset();
    }
    resources.uninitialize();
    return true;
}

void CanBusMotionControl::endOperations() {
    // The order matters. The thread uses the bus without passing the gate, so it stops first.
    // Requests are abandoned before the gate closes, because closing waits for callers, and those
    // might still be waiting for a board's reply.
    RateThread::stop();
    bus->abandonRequests();
    forEachAdaptor(*this, [](auto& adaptor) { adaptor.uninitialize(); });
    gate.close();
}

bool CanBusMotionControl::threadInit() {
    bus->startReporting();
    return true;
}

void CanBusMotionControl::run() {
    bus->reportIfDue(*this);
    bus->poll();
}

DeviceDriver* CanBusMotionControl::createDevice(os::Searchable& config) {
    const std::string kind = config.find("device").toString();
    const std::string id = config.find("deviceid").toString();
    std::printf("CanBusMotionControl::createDevice() looking for device %s with id %s\n", kind.c_str(), id.c_str());
    if (kind != "analog") {
        std::puts("CanBusMotionControl::createDevice() only works for analog kind of devices");
        return nullptr;
    }
    // The pass keeps the bus alive during the search. While the driver is closed there may be no
    // bus at all, so it is tested before the sensors are touched.
    const impl::CallGate::Pass pass(gate);
    if (!pass) {
        return nullptr;
    }
    for (AnalogSensor& sensor : bus->getSensors()) {
        std::printf("CanBusMotionControl::createDevice() inspecting %s\n", sensor.getDeviceId().c_str());
        if (sensor.getDeviceId() == id) {
            std::puts("CanBusMotionControl::createDevice() found valid device");
            return &sensor;
        }
    }
    return nullptr;
}

bool CanBusMotionControl::getAxes(int* count) {
    return withAxes(kAll, [count](Axes axes) {
        *count = axes.count;
        return true;
    });
}

bool CanBusMotionControl::refuse(const char* operation) {
    std::fprintf(stderr, "%s not yet implemented for CanBusMotionControl\n", operation);
    return false;
}

bool CanBusMotionControl::withAxes(Selection selection, const std::function<bool(Axes)>& operation, int lastAxis) {
    // The pass lasts until the function returns, so the operation runs entirely under it and close
    // cannot destroy the bus meanwhile.
    const impl::CallGate::Pass pass(gate);
    if (!pass) {
        return false;
    }
    if (selection == kAll) {
        return operation({0, bus->getAxisCount()});
    }
    const int axis = *selection;
    // With 4 axes configured, axis 4 is refused without calling the operation. The limit lastAxis
    // applies to single axes only, not to kAll.
    return axis >= 0 && axis <= lastAxis && axis < bus->getAxisCount() && operation({axis, 1});
}

bool CanBusMotionControl::forEachAxis(Selection selection, const std::function<bool(int, int)>& operation) {
    return withAxes(selection, [&operation](Axes axes) {
        for (int index = 0; index < axes.count; ++index) {
            // The index counts from 0 whatever the first axis is: axis 5 alone gives (5, 0), but
            // as part of all axes (5, 5). Callers can so use it for their arrays in both cases.
            // After a failure, what was done for earlier axes stands.
            if (!operation(axes.first + index, index)) {
                return false;
            }
        }
        return true;
    });
}

bool CanBusMotionControl::send(Selection selection, const std::function<Commands(int, int)>& build, Writes writes) {
    return withAxes(selection, [&](Axes axes) {
        // All commands are built, in axis order, before any is sent. An axis may contribute
        // several commands or none.
        Commands commands;
        for (int index = 0; index < axes.count; ++index) {
            std::ranges::copy(build(axes.first + index, index), std::back_inserter(commands));
        }
        return writes == Writes::oneForAll ? bus->send(commands) : bus->sendEach(commands);
    });
}

bool CanBusMotionControl::sendPlain(Selection selection, CommandCode code) {
    return send(selection, [code](int axis, int /*index*/) { return Commands{Command(axis, code)}; });
}

bool CanBusMotionControl::send16(Selection selection, CommandCode code, const double* values) {
    // The pointer is captured, not the values, which is enough because the function runs before
    // send returns. That is why setUpBoards can pass the address of a local variable.
    return send(selection, [=](int axis, int index) { return Commands{Command(axis, code).add16(values[index])}; });
}

bool CanBusMotionControl::send32(Selection selection, CommandCode code, const double* values) {
    return send(selection, [=](int axis, int index) { return Commands{Command(axis, code).add32(values[index])}; });
}

bool CanBusMotionControl::ask(int axis, CommandCode code, double& value) {
    Frame reply;
    const bool answered = bus->ask(code, axis, {&reply, 1});
    // The value is written even when the request fails, so callers must go by the result to tell a
    // real 0 from a missing one.
    value = valueOf(reply, code);
    return answered;
}

bool CanBusMotionControl::askEach(Selection selection, CommandCode code, double* values) {
    return forEachAxis(selection, [&](int axis, int index) { return ask(axis, code, values[index]); });
}

bool CanBusMotionControl::askAll(CommandCode code, double* values, double absent) {
    return withAxes(kAll, [&](Axes axes) {
        const auto isGiven = [](const Frame& reply) { return reply.length > 0; };
        std::vector<Frame> replies(axes.count);
        // An empty reply marks an absent axis. If all are empty, the request counts as failed.
        const bool answered = bus->ask(code, 0, replies) && std::ranges::any_of(replies, isGiven);
        std::ranges::transform(replies, values, [&](const Frame& reply) {
            // With absent set to 1 and the second of two boards missing, replies of 7 and 9 give
            // 7, 9, 1, 1 and a true result.
            return answered && !isGiven(reply) ? absent : valueOf(reply, code);
        });
        return answered;
    });
}

bool CanBusMotionControl::recall(Selection selection, AxisField field, double* values, Scale scale) {
    const auto operation = [&](Axes axes) {
        const std::span recalled(values, axes.count);
        bus->readStates(field, axes.first, recalled);
        for (double& value : recalled) {
            // Multiplying before dividing keeps whole results exact: 49 * 1 / 49 is 1, whereas 49
            // * (1.0 / 49) falls just short of it.
            value = value * scale.numerator / scale.denominator;
        }
        return true;
    };
    // These values come from stored states and need no request to a board, so the usual limit for
    // single axes is replaced by the largest possible axis.
    return withAxes(selection, operation, kMaxAxes - 1);
}

} // namespace vorn::dev
