// Any message, read as an image and as a sound. What is accepted must be sent again as a message that means the same.

#include "support/Fuzz.h"

#include <vorn/os/impl/MemoryReader.h>
#include <vorn/sig/Image.h>
#include <vorn/sig/Sound.h>

#include <string>

namespace {

using namespace vorn;

bool readFrom(std::string_view message, os::PortReader& object, bool textMode = false) {
    os::impl::MemoryReader reader(std::string(message), textMode);
    return object.read(reader);
}

std::string bytesOf(os::PortWriter& object) {
    os::impl::BufferedConnectionWriter writer;
    require(object.write(writer));
    return writer.toString();
}

// Reads the input into an object, writes it, and reads that into a second object, which must write
// identical bytes. Input that is refused returns false and is no failure.
template <typename Object>
bool relay(std::string_view input, bool textMode, Object& received) {
    // Copied before the first reading, so that both objects start with the same size and settings.
    Object next = received;
    if (!readFrom(input, received, textMode)) {
        return false;
    }
    const std::string message = bytesOf(received);
    // The second reading is binary even when the input was text, as bytesOf() writes with the
    // default mode.
    require(readFrom(message, next));
    require(bytesOf(next) == message);
    return true;
}

} // namespace

void fuzzOne(std::string_view input) {
    for (const bool textMode : {false, true}) {
        sig::Sound sound;
        relay(input, textMode, sound);

        sig::ImageOf<sig::PixelRgb> rgb;
        // Starts with a size of its own, which a received image has to replace.
        rgb.resize(5, 2);
        relay(input, textMode, rgb);

        sig::FlexImage any;
        any.setQuantum(1);
        if (!relay(input, textMode, any)) {
            continue;
        }
        for (const int code : {sig::PIXEL_MONO_SIGNED, sig::PIXEL_INT, sig::PIXEL_BGRA, sig::PIXEL_HSV_FLOAT}) {
            sig::FlexImage converted;
            converted.setPixelCode(code);
            converted.setTopIsLow(false);
            // A conversion may be refused, but one that succeeds must keep the width and height.
            require(!converted.copy(any) || (converted.width() == any.width() && converted.height() == any.height()));
        }
    }
}
