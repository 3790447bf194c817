#include <vorn/sig/Image.h>

#include "PixelFormat.h"

#include <vorn/os/Value.h>
#include <vorn/os/impl/Announced.h>
#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/sig/PixelConversion.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vorn::sig {
namespace {

using impl::ImageLayout;
using os::impl::NetType::NetInt32;

/// What goes before the pixels. The tags make the message a bottle; a reader does not look at them.
struct WireHeader {
    NetInt32 listTag = os::CODE_LIST;
    NetInt32 listLength = 4;
    NetInt32 kindTag = os::CODE_VOCAB;
    NetInt32 kind = os::Vocab::encode("mat");
    NetInt32 codeTag = os::CODE_VOCAB;
    NetInt32 code = 0;
    NetInt32 numbersTag = os::CODE_LIST + os::CODE_INT;
    NetInt32 numbersLength = 5;
    NetInt32 pixelSize = 0;
    NetInt32 rawSize = 0;
    NetInt32 quantum = 0;
    NetInt32 width = 0;
    NetInt32 height = 0;
    NetInt32 blobTag = os::CODE_BLOB;
    NetInt32 blobLength = 0;
};
static_assert(sizeof(WireHeader) == 60);

int resolved(int quantum) { return quantum == 0 ? VORN_IMAGE_ALIGN : quantum; }

/// 0 for a code that names no type.
int pixelSizeOf(int code) {
    const impl::PixelFormat* format = impl::findFormat(code);
    return format == nullptr ? 0 : format->size();
}

std::optional<int> rawSizeOf(const ImageLayout& layout) {
    return impl::bufferSize(layout.width, layout.height, pixelSizeOf(layout.code), layout.quantum);
}

/// An image that has never been given a type or a size. It can become an empty image of any type.
bool isBlank(const ImageLayout& layout) {
    return layout.code == PIXEL_INVALID && layout.width == 0 && layout.height == 0;
}

/// Whether rows that are padded to either quantum need no padding at all, so that the two make no difference.
bool fitsBoth(const ImageLayout& layout, int otherQuantum) {
    const std::int64_t length = std::int64_t{layout.width} * pixelSizeOf(layout.code);
    return length % layout.quantum == 0 && length % otherQuantum == 0;
}

void printDisagreement(const ImageLayout& layout, int announcedSize, int expectedSize) {
    std::printf("There is a problem reading an image\n");
    for (const auto& [side, size] : {std::pair("incoming", announcedSize), std::pair("my space", expectedSize)}) {
        std::printf("%s: width %d, height %d, quantum %d, size %d\n", side, layout.width, layout.height, layout.quantum,
                    size);
    }
}

} // namespace

Image::Image(const Image& other) : Portable(other), topIsLow(other.topIsLow) { copy(other); }

Image& Image::operator=(const Image& alt) {
    if (this != &alt && !copy(alt)) {
        resize(0, 0);
    }
    return *this;
}

void Image::resize(int imgWidth, int imgHeight) {
    VORN_ASSERT(imgWidth >= 0 && imgHeight >= 0);
    const ImageLayout wanted = layoutFor(getPixelCode(), imgWidth, imgHeight);
    if (wanted == storage.getLayout()) {
        return;
    }
    if (wanted.code == PIXEL_INVALID && !isBlank(wanted)) {
        std::printf("*** Trying to allocate an invalid pixel type image\n");
        std::exit(1);
    }
    storage = {}; // First, so that two large buffers are never held at once.
    if (!isBlank(wanted)) {
        storage = impl::ImageStorage(wanted);
        quantum = wanted.quantum;
    }
}

void Image::zero() { std::fill_n(data(), getRawImageSize(), '\0'); }

bool Image::copy(const Image& alt) {
    if (this == &alt) {
        return true;
    }
    if (getPixelCode() == PIXEL_INVALID) {
        pixelCode = alt.getPixelCode();
        pixelSize = alt.getPixelSize();
        quantum = alt.quantum;
    }
    // The storage knows what the pixels are; the other's code may have been changed since its last resize.
    const ImageLayout& source = alt.storage.getLayout();
    if (!canTake(source, getPixelCode())) {
        return false;
    }
    take(source, alt.data());
    return true;
}

ImageLayout Image::layoutFor(int code, int imgWidth, int imgHeight) const {
    return {code, imgWidth, imgHeight, resolved(quantum), topIsLow};
}

/// Whether this image, with that code, could hold the picture.
bool Image::canTake(const ImageLayout& source, int code) const {
    return (isBlank(source) || canConvertPixels(source.code, code)) &&
           rawSizeOf(layoutFor(code, source.width, source.height)).has_value();
}

void Image::take(const ImageLayout& source, const char* pixels) {
    resize(source.width, source.height);
    if (getRawImageSize() > 0) {
        const ImageLayout& own = storage.getLayout();
        convertPixels(pixels, source.code, data(), own.code, own.width, own.height, getRawImageSize(), source.quantum,
                      own.quantum, source.topIsLow, own.topIsLow);
    }
}

bool Image::write(os::ConnectionWriter& connection) {
    const WireHeader header{.code = getPixelCode(),
                            .pixelSize = getPixelSize(),
                            .rawSize = getRawImageSize(),
                            .quantum = data() != nullptr ? storage.getLayout().quantum : quantum,
                            .width = width(),
                            .height = height(),
                            .blobLength = getRawImageSize()};
    connection.appendBlock(&header, sizeof header);
    if (header.rawSize > 0) {
        connection.appendExternalBlock(data(), header.rawSize);
    }
    connection.convertTextMode();
    return !connection.isError();
}

bool Image::read(os::ConnectionReader& connection) {
    connection.convertTextMode();
    WireHeader header;
    if (!connection.expectBlock(&header, sizeof header)) {
        return false;
    }
    // The pixel size follows from the code, whatever the header says.
    ImageLayout incoming{header.code, header.width, header.height, resolved(header.quantum)};
    const std::optional<int> size = rawSizeOf(incoming);
    const int code = codeAfterReading(incoming.code);
    if (!size || !canTake(incoming, code)) {
        return false;
    }
    if (fitsBoth(incoming, resolved(quantum))) {
        incoming.quantum = resolved(quantum);
    }
    if (header.rawSize != *size) {
        printDisagreement(incoming, header.rawSize, *size);
        return false;
    }
    return readPixels(connection, incoming, *size, code) && !connection.isError();
}

/// The incoming code, unless a derived class has fixed the type.
int Image::codeAfterReading(int incomingCode) {
    const int present = std::exchange(pixelCode, incomingCode);
    const int code = getPixelCode();
    pixelCode = present;
    return code;
}

/// Reads the buffer of a message whose header is sound, and becomes that picture with the given code.
bool Image::readPixels(os::ConnectionReader& connection, ImageLayout incoming, int size, int code) {
    const bool direct = incoming.code == code && incoming.quantum == resolved(quantum);
    if (direct) {
        incoming.topIsLow = topIsLow; // The bytes are taken as they come.
    }
    // A new buffer is made only once the pixels are here, so that a header alone cannot claim gigabytes.
    const bool inPlace = direct && incoming == storage.getLayout();
    if (!(inPlace ? connection.expectBlock(data(), size) : os::impl::expectAnnounced(connection, size, arrived))) {
        return false;
    }
    pixelCode = code;
    pixelSize = pixelSizeOf(code);
    if (!inPlace) {
        take(incoming, arrived.data());
    }
    if (direct) {
        std::string().swap(arrived);
    }
    return true;
}

} // namespace vorn::sig
