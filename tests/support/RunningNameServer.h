#pragma once

#include "support/LineServer.h"
#include "support/TempFolder.h"

#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/Text.h>

#include <cstdlib>
#include <mutex>

namespace vorn::test {

/// A name server on a thread of this process, which the configuration of this process points at. Declare it before
/// any port, which then registers with it and finds the others through it.
class RunningNameServer {
public:
    RunningNameServer() {
        setenv("VORN_CONF", folder.path().c_str(), 1);
        folder.write("vorn.conf", os::impl::concat(server.address().getName(), ' ', server.address().getPort()));
    }

private:
    LineServer::Answer answer(const std::string& line) {
        // Ports also tell the name server's own port that they have opened, in the port protocol over text.
        if (line.starts_with("CONNACK ")) {
            return {"Welcome " + line.substr(8) + "\r\n"};
        }
        if (line == "d" || line == "d\r") {
            return {};
        }
        if (!line.starts_with("NAME_SERVER")) {
            return {"<ACK>\r\n"};
        }
        const std::lock_guard lock(mutex);
        return {os::impl::NameServer::ensureTerminated(registry.apply(line, {"127.0.0.1", 0})) + "\r\n"};
    }

    TempFolder folder;
    std::mutex mutex;
    os::impl::NameServer registry;
    LineServer server{[this](const std::string& line) { return answer(line); }};
};

} // namespace vorn::test
