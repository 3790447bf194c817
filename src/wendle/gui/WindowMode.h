#pragma once

#include "downloader/Downloader.h"

namespace vorn::wendle {

/// Opens the main window, with the settings in "config.txt" of the working folder, and returns when it is closed.
/// Gives the exit status.
int runWindowMode(Downloader& downloader);

} // namespace vorn::wendle
