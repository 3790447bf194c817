#pragma once

namespace vorn::dev {

/// The gains and limits of one joint's controller. A plain value.
struct Pid {
    double kp = 0;
    double kd = 0;
    double ki = 0;
    /// The limit of the integral term.
    double max_int = 0;
    /// The scale of the output, as a shift.
    double scale = 0;
    double max_output = 0;
    double offset = 0;

    bool operator==(const Pid& other) const = default;
};

} // namespace vorn::dev
