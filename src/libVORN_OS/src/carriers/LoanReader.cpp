/*
 * Gives the fields of a lent object by writing it to memory once, at the first need, and reading
 * from that image.
 */
#include "LoanReader.h"

#include "LocalCarrier.h"

namespace vorn::os::impl {

LoanReader::LoanReader(ConnectionReader& connection, InputStream& stream)
    : connection(connection), loan(dynamic_cast<LocalCarrierStream&>(stream).getLoan()) {}

MemoryReader& LoanReader::image() const {
    if (!bytes) {
        Portable* const object = getReference();
        BufferedConnectionWriter writer;
        // A missing object or a failed write leaves an empty image, which is kept as well.
        bytes.emplace(object != nullptr && object->write(writer) ? writer.toString() : std::string());
    }
    return *bytes;
}

} // namespace vorn::os::impl
