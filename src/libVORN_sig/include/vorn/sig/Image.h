#pragma once

#include <vorn/os/Portable.h>
#include <vorn/sig/Pixel.h>
#include <vorn/sig/impl/ImageStorage.h>

#include <string>

namespace vorn::sig {

/// The quantum of an image that has not been given one.
constexpr int VORN_IMAGE_ALIGN = 8;

/// A rectangle of pixels of one type. Its rows are padded to a multiple of a number of bytes, the quantum.
///
/// It travels as the bottle `[mat] [code] (pixelSize rawSize quantum width height) {buffer}`. A plain `Image` starts
/// without a type, and takes that of the first image copied into it and of every image that it reads. Copies are deep.
/// Threads may look at an image and send it side by side while nobody changes it.
class Image : public os::Portable {
public:
    Image() = default;
    Image(const Image& other);
    /// As `copy`. Where that fails, the image is left empty.
    Image& operator=(const Image& alt);

    int width() const { return storage.getLayout().width; }
    int height() const { return storage.getLayout().height; }

    /// In bytes.
    virtual int getPixelSize() const { return pixelSize; }
    /// A `PixelCode`.
    virtual int getPixelCode() const { return pixelCode; }

    int getQuantum() const { return quantum; }
    /// For the next `resize`, `copy` or `read`. 0 stands for `VORN_IMAGE_ALIGN`.
    void setQuantum(int bytes) { quantum = bytes; }

    /// Whether row 0 is the first in memory, not the last. The row order is not sent: both ends must agree on it.
    bool isTopLow() const { return topIsLow; }
    /// For the next `resize`, `copy` or `read`.
    void setTopIsLow(bool flag) { topIsLow = flag; }

    /// The whole buffer; null before the first `resize`.
    char* data() { return storage.data(); }
    const char* data() const { return storage.data(); }
    /// The first byte of a row, which must exist.
    char* row(int y) { return storage.row(y); }
    const char* row(int y) const { return storage.row(y); }

    /// The bytes of a row and of the whole buffer, padding included.
    int getRowSize() const { return storage.rowSize(); }
    int getRawImageSize() const { return storage.size(); }

    /// Good until the buffer is replaced; null when there is none.
    const IplImage* getIplHeader() const { return storage.getHeader(); }

    /// Keeps the pixels when size, type, quantum and row order stay as they are; otherwise they become zeros. An
    /// unknown pixel code, or a size of 2 GiB or more, leaves the image empty. Ends the process for a negative size,
    /// and for any but 0 by 0 when the image has no type.
    void resize(int imgWidth, int imgHeight);

    /// Clears the whole buffer.
    void zero();

    /// Takes the other's size and picture, converted to this image's type, quantum and row order. An image without a
    /// type takes the other's type and quantum first. Gives false, and changes nothing, when there is no conversion.
    bool copy(const Image& alt);

    /// Converts what arrives to this image's quantum and, where that is fixed, its type. Allocates nothing while the
    /// size and type of the messages stay the same.
    bool read(os::ConnectionReader& connection) override;
    /// The pixels are not copied: they must stay as they are until the message has been sent.
    bool write(os::ConnectionWriter& connection) override;

protected:
    void setPixelCode(int code) { pixelCode = code; }
    void setPixelSize(int size) { pixelSize = size; }

private:
    impl::ImageLayout layoutFor(int code, int imgWidth, int imgHeight) const;
    bool canTake(const impl::ImageLayout& source, int code) const;
    void take(const impl::ImageLayout& source, const char* pixels);

    int codeAfterReading(int incomingCode);
    bool readPixels(os::ConnectionReader& connection, impl::ImageLayout incoming, int size, int code);

    int pixelCode = PIXEL_INVALID;
    int pixelSize = 0;
    int quantum = 0;
    bool topIsLow = true;
    impl::ImageStorage storage;

    /// Where the pixels of a message wait to be converted. It is kept for the next message.
    std::string arrived;
};

/// An image whose type is chosen at run time. Set both the code and the size, then `resize`.
class FlexImage : public Image {
public:
    using Image::operator=;
    using Image::setPixelCode;
    using Image::setPixelSize;
};

/// An image of a fixed type, to which whatever is copied or read into it is converted.
template <typename Pixel>
class ImageOf : public Image {
    static_assert(kPixelCodeOf<Pixel> != PIXEL_INVALID, "not a type of pixel");

public:
    using Image::operator=;

    int getPixelSize() const override { return sizeof(Pixel); }
    int getPixelCode() const override { return kPixelCodeOf<Pixel>; }

    bool contains(int x, int y) const { return x >= 0 && x < width() && y >= 0 && y < height(); }

    /// A pixel, which must be inside the image.
    Pixel& pixel(int x, int y) { return reinterpret_cast<Pixel*>(row(y))[x]; }
    const Pixel& pixel(int x, int y) const { return reinterpret_cast<const Pixel*>(row(y))[x]; }

    /// For drawing without clipping: every place outside the image is one spare pixel, which belongs to no picture.
    Pixel& pixelOrSpare(int x, int y) { return contains(x, y) ? pixel(x, y) : spare; }
    const Pixel& pixelOrSpare(int x, int y) const { return contains(x, y) ? pixel(x, y) : spare; }

private:
    Pixel spare{};
};

} // namespace vorn::sig
