#pragma once

#include "motion/MotorBus.h"

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/IControlDebug.h>
#include <vorn/dev/IFactoryInterface.h>
#include <vorn/dev/ImplementAmplifierControl.h>
#include <vorn/dev/ImplementControlCalibration.h>
#include <vorn/dev/ImplementControlCalibration2.h>
#include <vorn/dev/ImplementControlLimits.h>
#include <vorn/dev/ImplementControlMode.h>
#include <vorn/dev/ImplementEncoders.h>
#include <vorn/dev/ImplementOpenLoopControl.h>
#include <vorn/dev/ImplementPidControl.h>
#include <vorn/dev/ImplementPositionControl.h>
#include <vorn/dev/ImplementTorqueControl.h>
#include <vorn/dev/ImplementVelocityControl.h>
#include <vorn/dev/impl/CallGate.h>
#include <vorn/os/RateThread.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::dev {

/// The device "canmotioncontrol": up to 16 motor boards of two axes each, and analog sensors, on one CAN bus.
///
/// One thread opens and closes it. Any number may call its operations at once, and `close` makes those that wait for a
/// board fail. An operation gives false, and sends nothing, for an axis that is not configured, for a value that is not
/// a number, and while the driver is closed.
class CanBusMotionControl : public DeviceDriver,
                            public os::RateThread,
                            public IPidControlRaw,
                            public IPositionControlRaw,
                            public IControlCalibration2Raw,
                            public IVelocityControlRaw,
                            public IEncodersRaw,
                            public IAmplifierControlRaw,
                            public IControlCalibrationRaw,
                            public IControlDebug,
                            public IControlLimitsRaw,
                            public ITorqueControlRaw,
                            public IOpenLoopControlRaw,
                            public IControlModeRaw,
                            public ImplementPositionControl<CanBusMotionControl>,
                            public ImplementVelocityControl<CanBusMotionControl>,
                            public ImplementPidControl<CanBusMotionControl>,
                            public ImplementEncoders<CanBusMotionControl>,
                            public ImplementControlCalibration<CanBusMotionControl>,
                            public ImplementControlCalibration2<CanBusMotionControl>,
                            public ImplementAmplifierControl<CanBusMotionControl>,
                            public ImplementControlLimits<CanBusMotionControl>,
                            public ImplementTorqueControl,
                            public ImplementOpenLoopControl,
                            public ImplementControlMode,
                            public IFactoryInterface {
public:
    CanBusMotionControl();
    ~CanBusMotionControl() override;

    bool open(os::Searchable& config) override;
    bool close() override;

    /// Finds the analog sensor of `(device analog) (deviceid ID)`. The driver keeps it, until `close`.
    DeviceDriver* createDevice(os::Searchable& config) override;

    bool getAxes(int* count) override;

    // PID control
    bool setPidRaw(int axis, const Pid& pid) override;
    bool setPidsRaw(const Pid* pids) override;
    bool getPidRaw(int axis, Pid* pid) override;
    bool getPidsRaw(Pid* pids) override;
    bool setReferenceRaw(int axis, double value) override;
    bool setReferencesRaw(const double* values) override;
    bool getReferenceRaw(int axis, double* value) override;
    bool getReferencesRaw(double* values) override;
    bool getErrorRaw(int axis, double* value) override;
    bool getErrorsRaw(double* values) override;
    bool getOutputRaw(int axis, double* value) override;
    bool getOutputsRaw(double* values) override;
    bool disablePidRaw(int axis) override;
    bool enablePidRaw(int axis) override;
    bool setOffsetRaw(int axis, double value) override;

    // Position and velocity control
    bool positionMoveRaw(int axis, double value) override;
    bool positionMoveRaw(const double* values) override;
    bool velocityMoveRaw(int axis, double value) override;
    bool velocityMoveRaw(const double* values) override;
    bool stopRaw(int axis) override;
    bool stopRaw() override;
    bool checkMotionDoneRaw(int axis, bool* flag) override;
    bool checkMotionDoneRaw(bool* flag) override;
    bool setRefSpeedRaw(int axis, double value) override;
    bool setRefSpeedsRaw(const double* values) override;
    bool getRefSpeedRaw(int axis, double* value) override;
    bool getRefSpeedsRaw(double* values) override;
    bool setRefAccelerationRaw(int axis, double value) override;
    bool setRefAccelerationsRaw(const double* values) override;
    bool getRefAccelerationRaw(int axis, double* value) override;
    bool getRefAccelerationsRaw(double* values) override;

    // Encoders
    bool resetEncoderRaw(int axis) override;
    bool resetEncodersRaw() override;
    bool setEncoderRaw(int axis, double value) override;
    bool setEncodersRaw(const double* values) override;
    bool getEncoderRaw(int axis, double* value) override;
    bool getEncodersRaw(double* values) override;
    bool getEncoderSpeedRaw(int axis, double* value) override;
    bool getEncoderSpeedsRaw(double* values) override;
    bool getEncoderAccelerationRaw(int axis, double* value) override;
    bool getEncoderAccelerationsRaw(double* values) override;

    // Amplifiers, limits, calibration and debugging
    bool enableAmpRaw(int axis) override;
    bool disableAmpRaw(int axis) override;
    bool getCurrentRaw(int axis, double* value) override;
    bool getCurrentsRaw(double* values) override;
    bool setMaxCurrentRaw(int axis, double value) override;
    bool getAmpStatusRaw(int* status) override;
    bool setLimitsRaw(int axis, double min, double max) override;
    bool getLimitsRaw(int axis, double* min, double* max) override;
    bool calibrateRaw(int axis, double p) override;
    bool calibrate2Raw(int axis, unsigned type, double p1, double p2, double p3) override;
    bool doneRaw(int axis) override;
    bool setPrintFunction(PrintFunction print) override;
    bool sendDebugCommand10() override;
    bool sendDebugCommand11() override;

    // Torque and open-loop control, and the control modes
    /// Gives false, although it writes the value.
    bool getTorqueRaw(int axis, double* value) override;
    bool getTorquesRaw(double* values) override;
    bool setRefTorqueRaw(int axis, double value) override;
    bool setRefTorquesRaw(const double* values) override;
    bool getRefTorqueRaw(int axis, double* value) override;
    bool getRefTorquesRaw(double* values) override;
    bool setTorquePidRaw(int axis, const Pid& pid) override;
    bool setTorquePidsRaw(const Pid* pids) override;
    bool getTorquePidRaw(int axis, Pid* pid) override;
    bool getTorquePidsRaw(Pid* pids) override;
    bool setOutputRaw(int axis, double value) override;
    bool setOutputsRaw(const double* values) override;
    bool setPositionModeRaw(int axis) override;
    bool setTorqueModeRaw(int axis) override;
    bool setOpenLoopModeRaw(int axis) override;
    bool getControlModeRaw(int axis, int* mode) override;

    // Not implemented: each says so and gives false.
    using ImplementControlMode::setPositionMode;
    using ImplementControlMode::setVelocityMode;
    bool setPositionMode() override { return refuse("setPositionMode"); }
    bool setVelocityMode() override { return refuse("setVelocityModeRaw"); }
    bool setOpenLoopMode(int /*j*/) override { return refuse("setOpenLoopMode"); }
    bool setTorqueModeRaw() override { return refuse("setTorqueModeRaw"); }
    bool setErrorLimitRaw(int, double) override { return refuse("setErrorLimit"); }
    bool setErrorLimitsRaw(const double*) override { return refuse("setErrorLimits"); }
    bool getErrorLimitRaw(int, double*) override { return refuse("getErrorLimit"); }
    bool getErrorLimitsRaw(double*) override { return refuse("getErrorLimits"); }
    bool resetPidRaw(int) override { return refuse("resetPid"); }
    bool positionRelativeRaw(int, double) override { return refuse("positionRelative"); }
    bool positionRelativeRaw(const double*) override { return refuse("positionRelative"); }
    bool setTorqueErrorLimitRaw(int, double) override { return refuse("setTorqueErrorLimit"); }
    bool setTorqueErrorLimitsRaw(const double*) override { return refuse("setTorqueErrorLimits"); }
    bool getTorqueErrorRaw(int, double*) override { return refuse("getErrorRaw"); }
    bool getTorqueErrorsRaw(double*) override { return refuse("getErrorsRaw"); }
    bool getTorqueErrorLimitRaw(int, double*) override { return refuse("getTorqueErrorLimit"); }
    bool getTorqueErrorLimitsRaw(double*) override { return refuse("getTorqueErrorLimits"); }
    bool resetTorquePidRaw(int) override { return refuse("resetTorquePid"); }
    bool disableTorquePidRaw(int) override { return refuse("isableTorquePidRaw"); }
    bool enableTorquePidRaw(int) override { return refuse("enableTorquePidRaw"); }
    bool setTorqueOffsetRaw(int, double) override { return refuse("setTorqueOffsetRaw"); }
    bool setVelocityModeRaw(int axis) override;
    bool getTorquePidOutputRaw(int axis, double* value) override;
    bool getTorquePidOutputsRaw(double* values) override;

private:
    /// The axes that an operation concerns, one or all. The operation's arrays have an element for each.
    struct Axes {
        int first;
        int count;
    };
    /// An axis, or `kAll`.
    using Selection = std::optional<int>;
    static constexpr Selection kAll = std::nullopt;
    static constexpr std::array<double, motion::kMaxAxes> kZeros{};

    static bool refuse(const char* operation);

    bool threadInit() override;
    void run() override;

    void setUpBoards(const motion::MotionControlParameters& parameters);
    void disableJoints();
    /// Stops the thread, and waits for the callers to leave.
    void endOperations();

    /// Gives the result of `operation`, and keeps the driver from closing meanwhile.
    bool withAxes(Selection selection, const std::function<bool(Axes)>& operation,
                  int lastAxis = motion::kLastSingleAxis);
    /// Calls `operation(axis, index)` for each axis, up to the first failure.
    bool forEachAxis(Selection selection, const std::function<bool(int, int)>& operation);

    enum class Writes { onePerCommand, oneForAll };
    using Commands = std::vector<motion::Command>;
    /// Sends the commands that `build(axis, index)` gives for each axis.
    bool send(Selection selection, const std::function<Commands(int, int)>& build,
              Writes writes = Writes::onePerCommand);
    bool sendPlain(Selection selection, motion::CommandCode code);
    bool send16(Selection selection, motion::CommandCode code, const double* values);
    bool send32(Selection selection, motion::CommandCode code, const double* values);
    bool setMode(int axis, motion::BoardMode mode);

    /// For use inside `withAxes`. A value that does not come is 0.
    bool ask(int axis, motion::CommandCode code, double& value);
    /// Asks the axes one after another, up to the first failure.
    bool askEach(Selection selection, motion::CommandCode code, double* values);
    /// Asks all axes at once. Absent ones give `absent`. After a failure, as when no board is present, all give 0.
    bool askAll(motion::CommandCode code, double* values, double absent = 0);
    /// Gives the broadcast values.
    bool recall(Selection selection, motion::AxisField field, double* values, motion::Scale scale = {});

    bool writePids(Selection selection, const Pid* pids);
    bool readPids(Selection selection, Pid* pids);
    bool writeTorquePids(Selection selection, const Pid* pids);
    bool readTorquePids(Selection selection, Pid* pids);
    bool moveTo(Selection selection, const double* targets);
    bool moveAt(Selection selection, const double* speeds);
    bool writeRefSpeeds(Selection selection, const double* speeds);
    bool readRefSpeeds(Selection selection, double* speeds);
    bool writeRefAccelerations(Selection selection, const double* accelerations);
    bool readRefAccelerations(Selection selection, double* accelerations);

    motion::CanBusResources resources;
    /// Exists from `open` to `close`. Operations reach it through the gate.
    std::unique_ptr<motion::MotorBus> bus;
    impl::CallGate gate;
    // By axis, in the boards' units.
    std::array<std::atomic<double>, motion::kMaxAxes> refSpeeds{};
    std::array<std::atomic<double>, motion::kMaxAxes> refAccelerations{};
};

} // namespace vorn::dev
