// Every parser of bottle text: strings, text connections, command lines and query strings.

#include "support/Fuzz.h"

#include <vorn/os/Property.h>
#include <vorn/os/impl/MemoryReader.h>

using namespace vorn::os;

void fuzzOne(std::string_view input) {
    const std::string text(input);

    Bottle parsed(text);
    impl::BufferedConnectionWriter image;
    Bottle received;
    // Whatever the text parser makes of the input must come back equal from its binary image.
    require(parsed.write(image) && received.fromBinary(image.toString()) && received == parsed);

    impl::MemoryReader reader(text, true);
    // The text is read as successive messages until one is refused, so each accepted message has
    // to use up some input.
    while (received.read(reader)) {
    }

    Property options;
    options.fromString(text);
    options.fromQueryString(text);
    const char* const arguments[] = {"--key", text.c_str()};
    options.fromCommandLine(2, arguments, false);
}
