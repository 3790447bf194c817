#pragma once

#include "Downloader.h"

namespace vorn::wendle {

enum class ConnectResult { CONNECTED, DRIVER_FAILED, NO_BOARDS };

/// Opens a bus of the CAN device "ecan" or "pcan" and finds its boards. Unless there are some, the bus is closed again.
ConnectResult connect(Downloader& downloader, std::string_view deviceType, int busNumber);

} // namespace vorn::wendle
