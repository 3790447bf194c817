#include <vorn/os/impl/BootstrapGroup.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

namespace vorn::os::impl {

void BootstrapGroup::join() {
    sender.join(getAddress(), true);
    listener.join(getAddress(), false);
}

void BootstrapGroup::sendLine(std::string_view text) {
    sender.beginPacket();
    sender.writeLine(text);
    sender.flush();
    sender.endPacket();
}

std::string BootstrapGroup::readLine() {
    listener.beginPacket();
    NetType::LineEnd end{};
    std::string line = NetType::readLine(listener, peer::kMaxProtocolLine, end);
    if (end == NetType::LineEnd::tooLong) {
        Logger::get().error("Dropped a line heard on the multicast group at ", getAddress().toString(),
                            ": it went past ", peer::kMaxProtocolLine, " bytes");
        // The rest of its message is not read: what comes next starts a message of its own.
        listener.reset();
    }
    listener.endPacket();
    return line;
}

} // namespace vorn::os::impl
