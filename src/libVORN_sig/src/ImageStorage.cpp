/*
 * Builds a picture's storage from a wanted layout by looking up the pixel format for its code,
 * making a header from that and giving the header a zeroed buffer.
 */
#include <vorn/sig/impl/ImageStorage.h>

#include "PixelFormat.h"

namespace vorn::sig::impl {

ImageStorage::ImageStorage(const ImageLayout& wanted) {
    const PixelFormat* format = findFormat(wanted.code);
    if (format == nullptr) {
        return;
    }
    header.reset(createIplHeader(format->channels, 0, format->depth, format->colourModel, format->channelSequence,
                                 IPL_DATA_ORDER_PIXEL, wanted.topIsLow ? kIplOriginTopLeft : kIplOriginBottomLeft,
                                 wanted.quantum, wanted.width, wanted.height));
    if (!header) {
        return;
    }
    if (format->depth == IPL_DEPTH_32F) {
        allocateIplDataFloat(header.get());
    } else {
        allocateIplData(header.get());
    }
    setIplBorderMode(header.get(), 0, kIplAllSides, 0);
    // Set only on success, so after either early return the layout still says empty and untyped.
    layout = wanted;
}

} // namespace vorn::sig::impl
