#include "Terminator.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <string>

namespace vorn::os::impl::Terminator {

namespace {

constexpr std::string_view kQuitRequest = "quit";

} // namespace

bool terminateByName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    std::string fullName = name;
    if (!fullName.starts_with('/')) {
        fullName.insert(0, "/");
    }
    const Address address = NameClient::getNameClient().queryName(fullName);
    if (!address.isValid()) {
        return false;
    }
    SocketTwoWayStream stream;
    if (stream.open(address) != 0) {
        return false;
    }
    stream.getOutputStream().write(kQuitRequest);
    const bool sent = stream.getOutputStream().isOk();
    stream.close();
    return sent;
}

} // namespace vorn::os::impl::Terminator
