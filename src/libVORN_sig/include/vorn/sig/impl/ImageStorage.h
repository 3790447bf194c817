#pragma once

#include <vorn/sig/IplImage.h>
#include <vorn/sig/Pixel.h>

#include <cstddef>
#include <memory>

namespace vorn::sig::impl {

/// All that decides where a picture's pixels lie in a buffer.
struct ImageLayout {
    int code = PIXEL_INVALID;
    int width = 0;
    int height = 0;
    /// Above 0 wherever there is a buffer.
    int quantum = 0;
    bool topIsLow = true;

    bool operator==(const ImageLayout& other) const = default;
};

/// A pixel buffer and the header that describes it, or neither. For the threads that may use its image.
class ImageStorage {
public:
    ImageStorage() = default;
    /// A buffer of zeros; none when the code is unknown or the size is beyond what a header can describe.
    explicit ImageStorage(const ImageLayout& wanted);

    /// That of an empty, untyped picture when there is no buffer.
    const ImageLayout& getLayout() const { return layout; }
    const IplImage* getHeader() const { return header.get(); }

    char* data() const { return header ? header->imageData : nullptr; }
    int size() const { return header ? header->imageSize : 0; }
    int rowSize() const { return header ? header->widthStep : 0; }

    char* row(int y) const {
        const std::ptrdiff_t place = layout.topIsLow ? y : layout.height - 1 - y;
        return header->imageData + place * header->widthStep;
    }

private:
    struct Release {
        void operator()(IplImage* image) const { releaseIplImage(image); }
    };

    ImageLayout layout;
    std::unique_ptr<IplImage, Release> header;
};

} // namespace vorn::sig::impl
