#pragma once

#include <vorn/os/Bottle.h>
#include <vorn/os/Property.h>
#include <vorn/os/impl/CommandEntry.h>

#include <string>
#include <string_view>

/// The "run" command: a server that starts programs when its clients ask, under tags by which they then stop or
/// inspect them, and the client that asks. A program's standard streams may be relayed to a console that another
/// server shows. Ports have no authentication: a runner starts whatever anyone who can reach it asks for.
namespace vorn::os::impl::ProcessRunner {

/// The handler of "run".
int main(Arguments arguments);

void printUsage(std::string_view message);
int runClient(const Property& options);
/// Serves until an "exit" request or the interrupt signal, then ends every program it started.
int runServer(const std::string& name);
/// Sends a request to a runner server and prints its reply. A server that cannot be reached gives an empty reply.
Bottle request(const Bottle& message, const std::string& serverName);

/// Each gives the program's process id, or -1.
int startCommand(const Searchable& request);
int startCommandWithRelay(const Searchable& request);
int openConsole(const Searchable& request);

/// Whether a tag may become part of port names and command lines: no blanks, quotes or control characters.
bool isValidTag(std::string_view tag);
/// The command line of a request: the words of its "cmd" group, joined so that the program is given exactly them.
std::string commandLineOf(const Searchable& request);

} // namespace vorn::os::impl::ProcessRunner
