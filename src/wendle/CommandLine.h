#pragma once

#include "downloader/Downloader.h"

#include <string>
#include <vector>

namespace vorn::wendle {

/// Downloads one file to one board as the arguments say, which do not include the program's name.
/// Gives the exit status: 0, a negative number for what stopped it early, or the failed run's `DownloadResult`.
int runCommandLine(Downloader& downloader, const std::vector<std::string>& arguments);

} // namespace vorn::wendle
