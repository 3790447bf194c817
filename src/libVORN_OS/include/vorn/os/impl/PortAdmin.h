#pragma once

#include <vorn/os/PortWriter.h>

#include <string>
#include <string_view>

/// Asks a running port, in any process, to change its connections. Each routine makes a text connection of its own, so
/// any thread may call it. Each gives 0 on success and 1 on failure, and reports on standard error unless `quiet`.
namespace vorn::os::impl::PortAdmin {

/// Sends one message, which starts with a port command, and takes the line that the port answers.
int sendMessage(std::string_view port, PortWriter& writer, std::string& reply, bool quiet);
int sendMessage(std::string_view port, PortWriter& writer, bool quiet);

/// Succeeds when the source has added the output. The target may name a carrier, as in "udp://camera".
int connect(std::string_view source, std::string_view target, bool quiet);

// These succeed when the port answered, whatever it answered: also when it had no such connection.
int disconnect(std::string_view source, std::string_view target, bool quiet);
int disconnectInput(std::string_view source, std::string_view other, bool quiet);

} // namespace vorn::os::impl::PortAdmin
