#include <vorn/os/Bottle.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/sig/Vector.h>

#include <cstdio>

int main() {
    vorn::sig::Vector vector{1.5, 2.0};
    vorn::os::impl::BufferedConnectionWriter writer;
    vorn::os::Bottle bottle;
    const bool ok = vector.write(writer) && bottle.fromBinary(writer.toString());
    std::puts(bottle.toString().c_str());
    return ok ? 0 : 1;
}
