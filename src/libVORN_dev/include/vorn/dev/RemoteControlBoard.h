#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/DriverCreator.h>
#include <vorn/dev/IAmplifierControl.h>
#include <vorn/dev/IAxisInfo.h>
#include <vorn/dev/IControlCalibration2.h>
#include <vorn/dev/IControlLimits.h>
#include <vorn/dev/IControlMode.h>
#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IOpenLoopControl.h>
#include <vorn/dev/IPidControl.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/IPreciselyTimed.h>
#include <vorn/dev/ITorqueControl.h>
#include <vorn/dev/IVelocityControl.h>
#include <vorn/dev/impl/ArrivalStatistics.h>
#include <vorn/os/Bottle.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortWriterBuffer.h>
#include <vorn/os/PortablePair.h>
#include <vorn/os/RateThread.h>
#include <vorn/os/Stamp.h>
#include <vorn/sig/Vector.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <variant>

namespace vorn::dev {

/// The port on which a remote control board's state arrives: it keeps the last vector and the times between them.
class StateInputPort : public os::BufferedPort<sig::Vector> {
public:
    struct Statistics {
        int count = 0;
        // In milliseconds.
        double average = 0;
        double min = 0;
        double max = 0;
    };
    struct Reading {
        sig::Vector values;
        os::Stamp stamp;
    };

    StateInputPort();
    ~StateInputPort() override { disableCallback(); }

    using os::BufferedPort<sig::Vector>::onRead;
    void onRead(sig::Vector& values) override;

    /// The last vector, if one came.
    bool getLast(Reading& reading);
    int getCount();
    Statistics readStatistics();
    void resetStatistics();

private:
    std::mutex dataMutex;
    sig::Vector lastVector;
    os::Stamp lastStamp{0, 0};
    bool hasData = false;
    impl::ArrivalStatistics arrivals;
};

/// The device "remote_controlboard": the client of a "controlboard" server, whose ports "remote" names, through local
/// ports that "local" names. Each call is one request to the server, but for the whole-robot moves, which are streamed,
/// and `getEncoders`, which gives the last state that the server streamed.
///
/// Any thread may call it between `open` and `close`; a call waits for the server's reply.
class RemoteControlBoard : public IPidControl,
                           public IPositionControl,
                           public IVelocityControl,
                           public IEncoders,
                           public IAmplifierControl,
                           public IControlLimits,
                           public IAxisInfo,
                           public IPreciselyTimed,
                           public IControlCalibration2,
                           public ITorqueControl,
                           public IControlMode,
                           public IOpenLoopControl,
                           public DeviceDriver {
public:
    RemoteControlBoard();
    ~RemoteControlBoard() override;

    bool open(os::Searchable& config) override;
    bool close() override;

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
    /// The last state that the server streamed; false before the first, or when it is shorter than the axes.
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
    /// Only the first word comes from the server.
    bool getAmpStatus(int* statuses) override;

    // IControlLimits and IAxisInfo
    bool setLimits(int j, double min, double max) override;
    bool getLimits(int j, double* min, double* max) override;
    bool getAxisName(int j, os::ConstString& name) override;

    // IPreciselyTimed
    os::Stamp getLastInputStamp() override;

    // IControlCalibration2
    bool calibrate2(int j, unsigned int type, double p1, double p2, double p3) override;
    bool done(int j) override;
    bool calibrate() override;
    /// The server parks without waiting.
    bool park(bool wait) override;
    bool abortCalibration() override;
    bool abortPark() override;

    // ITorqueControl
    bool setTorqueMode() override;
    bool getRefTorques(double* torques) override;
    bool getRefTorque(int j, double* torque) override;
    bool setRefTorques(const double* torques) override;
    bool setRefTorque(int j, double torque) override;
    bool getTorque(int j, double* torque) override;
    bool getTorques(double* torques) override;
    bool setTorquePid(int j, const Pid& pid) override;
    bool setTorquePids(const Pid* pids) override;
    bool setTorqueErrorLimit(int j, double limit) override;
    bool setTorqueErrorLimits(const double* limits) override;
    bool getTorqueError(int j, double* error) override;
    bool getTorqueErrors(double* errors) override;
    bool getTorquePidOutput(int j, double* output) override;
    bool getTorquePidOutputs(double* outputs) override;
    bool getTorquePid(int j, Pid* pid) override;
    bool getTorquePids(Pid* pids) override;
    bool getTorqueErrorLimit(int j, double* limit) override;
    bool getTorqueErrorLimits(double* limits) override;
    bool resetTorquePid(int j) override;
    bool disableTorquePid(int j) override;
    bool enableTorquePid(int j) override;
    bool setTorqueOffset(int j, double offset) override;

    // IControlMode and IOpenLoopControl
    bool setPositionMode(int j) override;
    bool setVelocityMode(int j) override;
    bool setTorqueMode(int j) override;
    bool setOpenLoopMode(int j) override;
    /// False unless the server named a mode.
    bool getControlMode(int j, int* mode) override;
    bool setOutput(int j, double output) override;
    bool setOutputs(const double* outputs) override;

    /// A vocabulary word of a request.
    struct Code {
        int code;
    };

private:
    class DiagnosticThread;
    /// The words of a request: vocabulary, axes, values, or a list of a value per axis.
    using Word = std::variant<Code, int, double, const double*>;

    bool openPorts(const os::ConstString& localName);
    bool connect(const os::ConstString& remoteName, const os::ConstString& localName, const os::ConstString& carrier);

    /// Sends the request and waits for the reply. False when none came, or the server failed.
    bool exchange(const os::Bottle& command, os::Bottle& reply);
    os::Bottle request(std::initializer_list<Word> words) const;
    bool send(std::initializer_list<Word> words);
    bool sendPid(std::initializer_list<Word> words, const Pid& pid);
    /// A get whose value is element 2 of the reply.
    bool get(std::initializer_list<Word> words, double* value);
    bool getList(std::initializer_list<Word> words, double* values);
    bool getPidReply(std::initializer_list<Word> words, os::Bottle& reply);
    void checkStamp(const os::Bottle& reply);
    bool stream(int code, const double* values);

    os::Port rpcPort;
    os::Port commandPort;
    StateInputPort statePort;
    os::PortWriterBuffer<os::PortablePair<os::Bottle, sig::Vector>> commandWriter;
    os::ConstString remoteName;
    os::ConstString localName;
    std::mutex stampMutex;
    os::Stamp lastStamp;
    int axisCount = 0;
    std::unique_ptr<DiagnosticThread> diagnostic;
};

/// The factory entry of "remote_controlboard".
DriverCreator* createRemoteControlBoardCreator();

} // namespace vorn::dev
