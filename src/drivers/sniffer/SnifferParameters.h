#pragma once

#include "motion/BoardLayout.h"

#include <vorn/os/Searchable.h>

#include <chrono>
#include <optional>

namespace vorn::dev {

/// The sniffer's configuration: a part of the motor-board driver's, in which whatever is missing is 0.
struct SnifferParameters {
    /// Prints what is wrong and gives nothing when the configuration cannot be used.
    static std::optional<SnifferParameters> read(const os::Searchable& config);

    int networkN = 0;
    std::chrono::milliseconds polling{};
    motion::BoardLayout layout;
    /// Whether troubles on the bus are printed.
    bool verbose = false;
};

} // namespace vorn::dev
