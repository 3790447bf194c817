#pragma once

namespace vorn::dev {

/// The error counters of a CAN bus. A plain value.
struct CanErrors {
    int errors = 0;
    bool busOff = false;
    int overruns = 0;
    int receiveOverruns = 0;
    int sendOverruns = 0;
};

/// A CAN device that counts errors.
class ICanBusErrors {
public:
    /// The first entry of the interface's table of virtual functions, ahead of the destructor.
    virtual bool canGetErrors(CanErrors& errors) = 0;

    virtual ~ICanBusErrors() = default;
};

} // namespace vorn::dev
