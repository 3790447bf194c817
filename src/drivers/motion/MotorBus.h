#pragma once

#include "motion/AnalogSensor.h"
#include "motion/BroadcastDecoder.h"
#include "motion/CanBusResources.h"
#include "motion/Command.h"
#include "motion/MotionControlParameters.h"
#include "motion/RequestTable.h"
#include "motion/ThreadPool.h"

#include <vorn/os/RateThread.h>

#include <list>
#include <mutex>
#include <span>
#include <string>

namespace vorn::dev::motion {

/// The traffic of an open motor-board driver: commands out, replies and broadcasts in. Axes are configured ones.
///
/// Any thread may call it, while one keeps calling `poll`. One mutex covers every use of the bus, and nobody holds it
/// while waiting for a reply. A sensor's own mutex is taken inside it.
class MotorBus {
public:
    /// `resources` is initialised, and outlives this.
    MotorBus(MotionControlParameters parameters, CanBusResources& resources, os::Clock& clock);

    const MotionControlParameters& getParameters() const { return parameters; }
    int getAxisCount() const { return parameters.layout.joints; }

    // The sensors are started before the polling, and stopped after it.
    void startSensors();
    void stopSensors();
    std::list<AnalogSensor>& getSensors() { return sensors; }

    /// Sends the commands in one write. Those for absent boards are left out. One invalid command stops them all.
    bool send(std::span<const Command> commands);
    bool send(const Command& command) { return send({&command, 1}); }
    /// As `send`, but one write each, up to the first that fails.
    bool sendEach(std::span<const Command> commands);

    /// Asks as many axes as there are `replies`, from `firstAxis` on, and waits for them all. The reply of an absent
    /// board is an empty frame, and after a failure all of them are.
    bool ask(CommandCode code, int firstAxis, std::span<Frame> replies);
    /// Fails the questions that are waiting, and all later ones.
    void abandonRequests();
    /// Whether the calling thread has, or can get, a place among those that may ask.
    bool admitCaller();

    /// Copies a field of as many axes as there are `values`, from `firstAxis` on, all from the same moment.
    void readStates(AxisField field, int firstAxis, std::span<double> values);

    /// Deals with what has arrived, and then fails the requests that have waited too long.
    void poll();

    /// Starts the interval of the first report.
    void startReporting();
    /// Prints the health report if it is due, and then resets the statistics of the polling thread.
    void reportIfDue(os::RateThread& thread);

private:
    /// Gives false when there may be more frames than it could take.
    bool receive();
    void reportDeviceErrors();
    void reportSensors();

    const MotionControlParameters parameters;
    const std::string label;
    os::Clock& clock;
    std::list<AnalogSensor> sensors;

    std::mutex mutex;
    CanBusResources& resources;
    BroadcastDecoder decoder;
    RequestTable requests;
    ThreadPool threadPool;
    bool abandoned = false;
    os::Clock::TimePoint lastReport;
};

} // namespace vorn::dev::motion
