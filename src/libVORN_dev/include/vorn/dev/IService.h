#pragma once

namespace vorn::dev {

/// A device that has work of its own to do, either on its own thread or in steps that its owner calls.
class IService {
public:
    virtual ~IService() = default;

    /// Gives true when the device runs by itself from now on, and false when it needs `updateService`.
    virtual bool startService() { return false; }
    /// Does one step.
    virtual bool updateService() { return false; }
    virtual bool stopService() { return false; }
};

} // namespace vorn::dev
