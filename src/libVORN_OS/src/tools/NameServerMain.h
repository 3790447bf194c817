#pragma once

namespace vorn::os::impl {

/// The name-server program. `argv` holds the words after the command word: [host] port, and the option --noauto.
/// Gives 1 when the server cannot start; once it serves, it runs until the process is stopped.
int nameServerMain(int argc, const char* const* argv);

} // namespace vorn::os::impl
