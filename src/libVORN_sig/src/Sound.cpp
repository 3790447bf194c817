#include <vorn/sig/Sound.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/PortablePair.h>
#include <vorn/os/impl/Assertion.h>

namespace vorn::sig {

Sound::Sound(int bytesPerSample) { VORN_ASSERT(bytesPerSample == 2); }

bool Sound::read(os::ConnectionReader& connection) {
    os::Bottle details;
    const bool ok = os::impl::readPair(connection, values, details);
    frequency = ok ? details.get(0).asInt() : 0;
    return ok;
}

bool Sound::write(os::ConnectionWriter& connection) {
    os::Bottle details;
    details.addInt(frequency);
    return os::impl::writePair(connection, values, details);
}

} // namespace vorn::sig
