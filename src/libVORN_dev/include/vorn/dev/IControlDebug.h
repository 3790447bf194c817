#pragma once

namespace vorn::dev {

/// Diagnostics of a motor board's firmware.
class IControlDebug {
public:
    using PrintFunction = int (*)(const char* format, ...);

    virtual ~IControlDebug() = default;

    virtual bool setPrintFunction(PrintFunction print) = 0;
    virtual bool sendDebugCommand11() = 0;
    virtual bool sendDebugCommand10() = 0;
};

} // namespace vorn::dev
