#pragma once

#include <filesystem>
#include <optional>
#include <string>

/// What the window remembers between runs, in "config.txt" of the working folder. Plain functions.
namespace vorn::wendle {

struct Settings {
    /// The firmware file that the chooser starts with.
    std::optional<std::string> firmware;
    /// Whether the window offers to calibrate a Fortel.
    bool calibration = false;
};

/// Line 1 is the firmware file, and line 2 "calib" enables calibration. A missing file gives the defaults.
Settings readSettings(const std::filesystem::path& file);

/// Replaces the file. Gives false when it cannot be written.
bool writeSettings(const std::filesystem::path& file, const Settings& settings);

} // namespace vorn::wendle
