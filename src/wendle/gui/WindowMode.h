#pragma once

namespace vorn::wendle {

/// Opens the main window, with the settings in "config.txt" of the working folder, and returns when it is closed.
/// Gives the exit status.
int runWindowMode();

} // namespace vorn::wendle
