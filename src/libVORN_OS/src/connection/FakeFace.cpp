/*
 * Gives a writer a protocol over a fake stream, whatever the address, and has no reading side:
 * asking for one logs an error and exits.
 */
#include <vorn/os/impl/FakeFace.h>

#include <vorn/os/impl/FakeTwoWayStream.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/Protocol.h>

namespace vorn::os::impl {

std::unique_ptr<InputProtocol> FakeFace::read() {
    Logger("FakeFace", &Logger::get()).error("not yet implemented");
    Logger::exit(1);
}

std::unique_ptr<OutputProtocol> FakeFace::write(const Address& /*address*/) {
    return std::make_unique<Protocol>(std::make_unique<FakeTwoWayStream>());
}

} // namespace vorn::os::impl
