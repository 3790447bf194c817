#include <vorn/os/PortablePair.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>

namespace vorn::os::impl {

bool readPair(ConnectionReader& reader, PortReader& head, PortReader& body) {
    reader.convertTextMode();
    return reader.expectInt() == CODE_LIST && reader.expectInt() == 2 && head.read(reader) && body.read(reader);
}

bool writePair(ConnectionWriter& writer, PortWriter& head, PortWriter& body) {
    if (writer.isTextMode()) {
        // Each half would turn itself into a line of its own, so the whole is built in binary and printed once.
        BufferedConnectionWriter image;
        Bottle whole;
        return writePair(image, head, body) && whole.fromBinary(image.toString()) && whole.write(writer);
    }
    writer.appendInt(CODE_LIST);
    writer.appendInt(2);
    return head.write(writer) && body.write(writer);
}

} // namespace vorn::os::impl
