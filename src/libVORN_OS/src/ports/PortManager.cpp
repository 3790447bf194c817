#include <vorn/os/impl/PortManager.h>

#include <vorn/os/impl/Logger.h>

#include <cstdio>

namespace vorn::os::impl {
namespace {

template <typename... Pieces>
void logRequest(const PortManager& manager, const Pieces&... request) {
    Logger::get().error("PortManager for [", manager.getName(), "] asked to ", request...);
}

} // namespace

void PortManager::addOutput(std::string_view dest, PortCoreUnit* /*id*/, OutputStream* /*os*/) {
    std::puts("ADDOUTPUT");
    logRequest(*this, "addOutput [", dest, ']');
}

void PortManager::removeInput(std::string_view src, PortCoreUnit* /*id*/, OutputStream* /*os*/) {
    logRequest(*this, "removeInput [", src, ']');
}

void PortManager::removeOutput(std::string_view dest, PortCoreUnit* /*id*/, OutputStream* /*os*/) {
    logRequest(*this, "removeOutput [", dest, ']');
}

bool PortManager::removeIO(const Route& /*route*/, PortCoreUnit* /*id*/) { return false; }

void PortManager::describe(PortCoreUnit* /*id*/, OutputStream* /*os*/) { logRequest(*this, "describe itself"); }

bool PortManager::readBlock(ConnectionReader& /*reader*/, PortCoreUnit* /*id*/, OutputStream* /*os*/) {
    logRequest(*this, "deal with data");
    return false;
}

bool PortManager::adminBlock(ConnectionReader& /*reader*/, PortCoreUnit* /*id*/, OutputStream* /*os*/) {
    logRequest(*this, "deal with admin");
    return false;
}

} // namespace vorn::os::impl
