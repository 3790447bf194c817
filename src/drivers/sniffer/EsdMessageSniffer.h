#pragma once

#include "motion/AxisState.h"
#include "sniffer/SnifferParameters.h"

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/ImplementAmplifierControl.h>
#include <vorn/dev/ImplementEncoders.h>
#include <vorn/dev/ImplementPidControl.h>
#include <vorn/dev/impl/CanAccess.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Thread.h>

#include <algorithm>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

namespace vorn::dev {

/// The device "esdsniffer": follows the broadcasts of motor boards that another master drives, and never sends.
///
/// One thread opens and closes it; any may call its operations.
class EsdMessageSniffer : public DeviceDriver,
                          public os::Thread,
                          public IPidControlRaw,
                          public IAmplifierControlRaw,
                          public IEncodersRaw,
                          public ImplementPidControl<EsdMessageSniffer>,
                          public ImplementAmplifierControl<EsdMessageSniffer>,
                          public ImplementEncoders<EsdMessageSniffer> {
public:
    EsdMessageSniffer();
    ~EsdMessageSniffer() override;

    bool open(os::Searchable& config) override;
    virtual bool open(const SnifferParameters& wanted);
    bool close() override;

    bool getAxes(int* count) override;
    bool getEncoderRaw(int axis, double* value) override { return recall(&AxisState::position, axis, value); }
    bool getEncodersRaw(double* values) override { return recallAll(&AxisState::position, values); }
    bool getErrorRaw(int axis, double* value) override { return recall(&AxisState::positionError, axis, value); }
    bool getErrorsRaw(double* values) override { return recallAll(&AxisState::positionError, values); }
    bool getOutputRaw(int axis, double* value) override { return recall(&AxisState::pidOutput, axis, value); }
    bool getOutputsRaw(double* values) override { return recallAll(&AxisState::pidOutput, values); }
    bool getCurrentRaw(int axis, double* value) override { return recall(&AxisState::current, axis, value); }
    bool getCurrentsRaw(double* values) override { return recallAll(&AxisState::current, values); }
    bool getAmpStatusRaw(int* status) override { return recallAll(&AxisState::faultWord, status); }

    // Not implemented: each says so and gives false.
    bool resetEncoderRaw(int) override { return refuse(__func__); }
    bool resetEncodersRaw() override { return refuse(__func__); }
    bool setEncoderRaw(int, double) override { return refuse(__func__); }
    bool setEncodersRaw(const double*) override { return refuse(__func__); }
    bool getEncoderSpeedRaw(int, double*) override { return refuse(__func__); }
    bool getEncoderSpeedsRaw(double*) override { return refuse(__func__); }
    bool getEncoderAccelerationRaw(int, double*) override { return refuse(__func__); }
    bool getEncoderAccelerationsRaw(double*) override { return refuse(__func__); }
    bool setPidRaw(int, const Pid&) override { return refuse(__func__); }
    bool setPidsRaw(const Pid*) override { return refuse(__func__); }
    bool setReferenceRaw(int, double) override { return refuse(__func__); }
    bool setReferencesRaw(const double*) override { return refuse(__func__); }
    bool setErrorLimitRaw(int, double) override { return refuse(__func__); }
    bool setErrorLimitsRaw(const double*) override { return refuse(__func__); }
    bool getPidRaw(int, Pid*) override { return refuse(__func__); }
    bool getPidsRaw(Pid*) override { return refuse(__func__); }
    bool getReferenceRaw(int, double*) override { return refuse(__func__); }
    bool getReferencesRaw(double*) override { return refuse(__func__); }
    bool getErrorLimitRaw(int, double*) override { return refuse(__func__); }
    bool getErrorLimitsRaw(double*) override { return refuse(__func__); }
    bool resetPidRaw(int) override { return refuse(__func__); }
    bool disablePidRaw(int) override { return refuse(__func__); }
    bool enablePidRaw(int) override { return refuse(__func__); }
    bool setOffsetRaw(int, double) override { return refuse(__func__); }
    bool enableAmpRaw(int) override { return refuse(__func__); }
    bool disableAmpRaw(int) override { return refuse(__func__); }
    bool setMaxCurrentRaw(int, double) override { return refuse(__func__); }

private:
    using AxisState = motion::AxisState;

    static bool refuse(const char* operation);

    bool openBus(int net);
    bool release();

    void run() override;
    void onStop() override { stopSource.request_stop(); }
    void decode(std::span<const can::CMSG> messages);

    bool recall(motion::AxisField field, int axis, double* value);
    template <typename T>
    bool recallAll(motion::AxisField field, T* values) {
        const os::Lock lock(mutex);
        std::ranges::transform(states, values, field);
        return !states.empty();
    }

    SnifferParameters parameters;
    can::CanHandle handle = nullptr;
    std::stop_source stopSource;

    std::mutex mutex;
    /// By axis. Empty while it is closed.
    std::vector<AxisState> states;
};

} // namespace vorn::dev
