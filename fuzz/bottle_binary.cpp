// The binary readers: whatever they accept must survive being written and read again.

#include "support/Fuzz.h"

#include <vorn/os/PortablePair.h>
#include <vorn/os/Property.h>
#include <vorn/os/Stamp.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/MemoryReader.h>
#include <vorn/sig/Vector.h>

using namespace vorn::os;

namespace {

template <typename Message>
void check(std::string_view input) {
    impl::MemoryReader reader{std::string(input)};
    Message message;
    if (!message.read(reader)) {
        return;
    }
    impl::BufferedConnectionWriter first;
    require(message.write(first));
    impl::MemoryReader again(first.toString());
    impl::BufferedConnectionWriter second;
    // The same object reads its own output, so anything left over from the first reading would
    // show up in the second image. No bytes may remain unread.
    require(message.read(again) && again.getSize() == 0 && message.write(second));
    // The two written images are compared with each other, not with the input, which may encode
    // the same content differently.
    require(first.toString() == second.toString());

    // Text output is only exercised; its result is not checked.
    impl::BufferedConnectionWriter text(true);
    message.write(text);
}

} // namespace

void fuzzOne(std::string_view input) {
    impl::Logger::get().setVerbosity(-1);
    check<Bottle>(input);
    check<Property>(input);
    check<Stamp>(input);
    check<vorn::sig::Vector>(input);
    check<PortablePair<Bottle, vorn::sig::Vector>>(input);
}
