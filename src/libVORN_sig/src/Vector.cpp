#include <vorn/sig/Vector.h>

#include <vorn/os/impl/Announced.h>
#include <vorn/os/impl/Storable.h>

#include <cstdint>

namespace vorn::sig {
namespace {

constexpr int kListOfDoubles = os::CODE_LIST + os::CODE_DOUBLE;

struct Header {
    std::int32_t tag;
    std::int32_t count;
};

void appendHeader(os::ConnectionWriter& writer, std::size_t count) {
    const Header header{kListOfDoubles, static_cast<std::int32_t>(count)};
    writer.appendBlock(&header, sizeof header);
}

bool finish(os::ConnectionWriter& writer) { return writer.convertTextMode() && !writer.isError(); }

} // namespace

template <>
bool VectorOf<double>::read(os::ConnectionReader& reader) {
    reader.convertTextMode();
    Header header{};
    return reader.expectBlock(&header, sizeof header) && header.tag == kListOfDoubles && header.count > 0 &&
           os::impl::expectAnnounced(reader, header.count, elements);
}

template <>
bool VectorOf<double>::write(os::ConnectionWriter& writer) {
    appendHeader(writer, size());
    writer.appendExternalBlock(data(), size() * sizeof(double));
    return finish(writer);
}

bool Vector::write(os::ConnectionWriter& writer) {
    appendHeader(writer, size());
    writer.appendBlock(data(), size() * sizeof(double));
    return finish(writer);
}

} // namespace vorn::sig
