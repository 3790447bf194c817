#pragma once

namespace vorn::os::impl::Terminator {

/// Asks the process behind a registered port to quit, by sending the four bytes "quit" to it. A name without its
/// leading slash gets one. Gives false when the name is null or nothing could be sent.
bool terminateByName(const char* name);

} // namespace vorn::os::impl::Terminator
