#pragma once

#include <vorn/dev/CommandsHelper.h>
#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/DriverCreator.h>
#include <vorn/dev/IAmplifierControl.h>
#include <vorn/dev/IAxisInfo.h>
#include <vorn/dev/IControlCalibration.h>
#include <vorn/dev/IControlCalibration2.h>
#include <vorn/dev/IControlLimits.h>
#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IPidControl.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/IVelocityControl.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/impl/CallGate.h>
#include <vorn/os/Bottle.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortReaderBuffer.h>
#include <vorn/os/PortWriterBuffer.h>
#include <vorn/os/PortablePair.h>
#include <vorn/os/Thread.h>
#include <vorn/sig/Vector.h>

#include <algorithm>
#include <atomic>

namespace vorn::dev {

/// A streamed command: a vocabulary head and one value per axis.
using CommandMessage = os::PortablePair<os::Bottle, sig::Vector>;

/// Carries out the streamed whole-robot moves of the command port.
class ImplementCallbackHelper : public os::TypedReaderCallback<CommandMessage> {
public:
    ImplementCallbackHelper(IPositionControl& position, IVelocityControl& velocity, const std::atomic<int>& axisCount)
        : position(position), velocity(velocity), axisCount(axisCount) {}

    using os::TypedReaderCallback<CommandMessage>::onRead;
    void onRead(CommandMessage& command) override;

private:
    IPositionControl& position;
    IVelocityControl& velocity;
    const std::atomic<int>& axisCount;
};

/// The device "controlboard": serves the control board that "subdevice" names on the ports "<name>/rpc:i" (requests),
/// "<name>/command:i" (streamed moves) and "<name>/state:o" (the encoders, every "threadrate" ms). Locally it is the
/// board itself: every call goes through to the device.
///
/// The device must take calls from several threads at once, as the state thread and each request's thread call it.
/// One thread opens and closes the server; no call reaches the device before `open` has learnt its interfaces, or
/// after `close` has begun.
class ServerControlBoard : public DeviceDriver,
                           public os::Thread,
                           public IPidControl,
                           public IPositionControl,
                           public IVelocityControl,
                           public IEncoders,
                           public IAmplifierControl,
                           public IControlLimits,
                           public IControlCalibration,
                           public IControlCalibration2,
                           public IAxisInfo {
public:
    ServerControlBoard();
    ~ServerControlBoard() override;

    bool open(os::Searchable& config) override;
    /// Safe on a server that never opened.
    bool close() override;

    bool isVerbose() const { return verbose; }

    // IPidControl
    bool setPid(int j, const Pid& pid) override;
    bool setPids(const Pid* pids) override;
    bool setReference(int j, double reference) override;
    bool setReferences(const double* references) override;
    bool setErrorLimit(int j, double limit) override;
    bool setErrorLimits(const double* limits) override;
    bool getError(int j, double* error) override;
    bool getErrors(double* errors) override;
    bool getOutput(int j, double* output) override;
    bool getOutputs(double* outputs) override;
    bool getPid(int j, Pid* pid) override;
    bool getPids(Pid* pids) override;
    bool getReference(int j, double* reference) override;
    bool getReferences(double* references) override;
    bool getErrorLimit(int j, double* limit) override;
    bool getErrorLimits(double* limits) override;
    bool resetPid(int j) override;
    bool disablePid(int j) override;
    bool enablePid(int j) override;
    bool setOffset(int j, double offset) override;

    // IPositionControl, IVelocityControl and IEncoders
    bool getAxes(int* axes) override;
    bool setPositionMode() override;
    bool positionMove(const double* references) override;
    bool positionMove(int j, double reference) override;
    bool positionRelative(const double* deltas) override;
    bool positionRelative(int j, double delta) override;
    bool checkMotionDone(bool* flag) override;
    bool checkMotionDone(int j, bool* flag) override;
    bool setRefSpeed(int j, double speed) override;
    bool setRefSpeeds(const double* speeds) override;
    bool setRefAcceleration(int j, double acceleration) override;
    bool setRefAccelerations(const double* accelerations) override;
    bool getRefSpeed(int j, double* speed) override;
    bool getRefSpeeds(double* speeds) override;
    bool getRefAcceleration(int j, double* acceleration) override;
    bool getRefAccelerations(double* accelerations) override;
    bool stop() override;
    bool stop(int j) override;
    bool setVelocityMode() override;
    bool velocityMove(const double* speeds) override;
    bool velocityMove(int j, double speed) override;
    bool resetEncoder(int j) override;
    bool resetEncoders() override;
    bool setEncoder(int j, double position) override;
    bool setEncoders(const double* positions) override;
    bool getEncoder(int j, double* position) override;
    bool getEncoders(double* positions) override;
    bool getEncoderSpeed(int j, double* speed) override;
    bool getEncoderSpeeds(double* speeds) override;
    bool getEncoderAcceleration(int j, double* acceleration) override;
    bool getEncoderAccelerations(double* accelerations) override;

    // IAmplifierControl
    bool enableAmp(int j) override;
    bool disableAmp(int j) override;
    bool getCurrents(double* currents) override;
    bool getCurrent(int j, double* current) override;
    bool setMaxCurrent(int j, double current) override;
    bool getAmpStatus(int* statuses) override;

    // IControlLimits
    bool setLimits(int j, double min, double max) override;
    bool getLimits(int j, double* min, double* max) override;

    // IControlCalibration and IControlCalibration2. Calibrating or parking the whole device is done by a calibrator
    // that is set on the server itself.
    using IControlCalibration::calibrate;
    using IControlCalibration2::calibrate;
    bool calibrate(int j, double parameter) override;
    bool calibrate2(int j, unsigned int type, double p1, double p2, double p3) override;
    bool done(int j) override;

    // IAxisInfo
    bool getAxisName(int j, os::ConstString& name) override;

private:
    void run() override;

    bool openSubdevice(os::Searchable& config);
    void acquireInterfaces();
    bool learnAxes();
    bool openPorts(const os::ConstString& prefix);

    /// Hands the call to the device's interface while calls are let through. False when they are not, or the device
    /// lacks the interface.
    template <typename Interface, typename Call>
    bool reach(Interface* iface, Call call) {
        const impl::CallGate::Pass pass(gate);
        return pass && iface != nullptr && call(*iface);
    }
    /// As `reach`, with a value to give back; it is cleared when the call does not reach the device.
    template <typename Interface, typename Output, typename Call>
    bool reachOrClear(Interface* iface, Output* outputs, int count, Call call) {
        const impl::CallGate::Pass pass(gate);
        if (pass && iface != nullptr) {
            return call(*iface);
        }
        std::fill_n(outputs, std::max(count, 0), Output{});
        return false;
    }
    /// The interface that answers for the axes: position control, or else velocity control.
    template <typename Call>
    bool reachMotion(Call call);

    bool verbose = false;
    int threadPeriod = 20;
    std::atomic<int> axisCount = 0;

    PolyDriver subdevice;
    IPidControl* pidIface = nullptr;
    IPositionControl* positionIface = nullptr;
    IVelocityControl* velocityIface = nullptr;
    IEncoders* encodersIface = nullptr;
    IAmplifierControl* amplifierIface = nullptr;
    IControlLimits* limitsIface = nullptr;
    IControlCalibration* calibrationIface = nullptr;
    IControlCalibration2* calibration2Iface = nullptr;
    IAxisInfo* axisInfoIface = nullptr;
    impl::CallGate gate;

    os::Port rpcPort;
    os::Port statePort;
    os::Port commandPort;
    os::PortWriterBuffer<sig::Vector> stateBuffer;
    os::PortReaderBuffer<CommandMessage> commandBuffer;
    ImplementCallbackHelper commandCallback;
    CommandsHelper commandsHelper;
    os::PortReaderBuffer<os::Bottle> rpcBuffer;
};

/// The factory entry of "controlboard".
DriverCreator* createServerControlBoardCreator();

} // namespace vorn::dev
