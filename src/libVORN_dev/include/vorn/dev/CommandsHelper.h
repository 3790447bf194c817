#pragma once

#include <vorn/dev/DeviceResponder.h>
#include <vorn/dev/IAmplifierControl.h>
#include <vorn/dev/IAxisInfo.h>
#include <vorn/dev/IControlCalibration2.h>
#include <vorn/dev/IControlLimits.h>
#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IPidControl.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/IVelocityControl.h>
#include <vorn/sig/Vector.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace vorn::dev {

class ServerControlBoard;

/// The interfaces through which the requests of a control board's rpc port reach the device.
struct ControlBoardParts {
    IPidControl* pid = nullptr;
    IPositionControl* position = nullptr;
    IVelocityControl* velocity = nullptr;
    IEncoders* encoders = nullptr;
    IAmplifierControl* amplifier = nullptr;
    IControlLimits* limits = nullptr;
    IAxisInfo* axisInfo = nullptr;
    IControlCalibration2* calibration2 = nullptr;
};

/// Answers the requests on the rpc port of a control-board server: a vocabulary action and its arguments, answered by
/// the values and "ok", or by "fail" alone. It works through the server's own interfaces, which forward to the device.
///
/// `initialize` runs before the port opens; `respond` then runs on any number of threads at once.
class CommandsHelper : public DeviceResponder {
public:
    explicit CommandsHelper(ServerControlBoard* server);

    /// Learns the number of axes and registers the usage entries.
    virtual bool initialize();

    bool respond(const os::Bottle& command, os::Bottle& reply) override;

private:
    bool isVerbose() const;
    bool dispatch(const os::Bottle& command, os::Bottle& reply);
    bool respondToGet(const os::Bottle& command, os::Bottle& reply);
    bool respondToSet(const os::Bottle& command);
    bool getPid(int j, os::Bottle& reply);
    bool getPids(os::Bottle& reply);
    /// Whether the axis, or with none every axis, has finished moving.
    bool getMotionDone(std::optional<int> j, os::Bottle& reply);
    bool setPid(int j, const os::Value& list);
    bool setPids(const os::Value& list);
    bool moveAll(const os::Value& list, sig::Vector& targets, bool isVelocity);
    bool setAll(int code, const os::Value& list);
    void registerHelp();

    ServerControlBoard* server = nullptr;
    ControlBoardParts parts;
    std::atomic<int> axisCount = 0;
    /// The targets of the last whole-robot moves, each kept for the next shorter request.
    sig::Vector positionTargets;
    sig::Vector velocityTargets;
    std::mutex targetsMutex;
};

} // namespace vorn::dev
