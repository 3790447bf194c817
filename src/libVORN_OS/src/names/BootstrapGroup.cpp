#include <vorn/os/impl/BootstrapGroup.h>

#include <vorn/os/impl/NetType.h>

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
    std::string line = NetType::readLine(listener);
    listener.endPacket();
    return line;
}

} // namespace vorn::os::impl
