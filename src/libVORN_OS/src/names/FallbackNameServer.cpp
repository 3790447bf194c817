#include <vorn/os/impl/FallbackNameServer.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameProtocol.h>

namespace vorn::os::impl {

bool FallbackNameServer::threadInit() {
    group.join();
    return true;
}

void FallbackNameServer::run() {
    const Logger& log = Logger::get();
    VORN_DEBUG(log, "Fallback server running");
    while (group.isOk()) {
        VORN_DEBUG(log, "Fallback server waiting");
        const std::string line = group.readLine();
        VORN_DEBUG(log, "Fallback server got something");
        if (!group.isOk()) {
            return;
        }
        VORN_DEBUG(log, "Fallback server got ", line);
        if (line.starts_with(NameProtocol::kRequestPrefix)) {
            group.sendLine(owner.apply(line, Address()));
        }
    }
}

void FallbackNameServer::close() {
    group.interrupt();
    join();
}

} // namespace vorn::os::impl
