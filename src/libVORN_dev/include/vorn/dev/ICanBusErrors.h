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
    virtual ~ICanBusErrors() = default;

    virtual bool canGetErrors(CanErrors& errors) = 0;
};

} // namespace vorn::dev
