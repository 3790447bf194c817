/*
 * Times copies of a 640x480 image into other pixel formats, and its writing into a message, each
 * beside a libyuv routine or memcpy that moves the same pixels. The pictures are made once, and
 * the steps hold them by shared pointer, so the buffers live as long as any registered benchmark
 * needs them. Both sides of a copy comparison write to the same destination, and no step depends
 * on what an earlier one left there.
 */
#include "support/Suite.h"

#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/sig/Image.h>

#include <libyuv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

namespace vorn::bench {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using Picture = std::shared_ptr<sig::FlexImage>;

// The pixel code is set before resize, so that the buffer is sized for that format. The fill
// counts 0 to 255 and wraps round to 0, and it writes the whole buffer before any timing.
Picture makePicture(int code) {
    auto image = std::make_shared<sig::FlexImage>();
    image->setPixelCode(code);
    image->resize(kWidth, kHeight);
    std::iota(image->data(), image->data() + image->getRawImageSize(), std::uint8_t{0});
    return image;
}

std::uint8_t* bytes(const Picture& image) { return reinterpret_cast<std::uint8_t*>(image->data()); }

template <typename Step>
void repeat(Suite& suite, const std::string& name, Step step) {
    suite.time(name, [step](benchmark::State& state) {
        for ([[maybe_unused]] const auto iteration : state) {
            step();
            // Makes the compiler assume that the memory is read here, so it cannot drop the writes
            // of a step whose result nobody uses.
            benchmark::ClobberMemory();
        }
    });
}

} // namespace

void define(Suite& suite) {
    const Picture rgb = makePicture(sig::PIXEL_RGB);
    const Picture twin = makePicture(sig::PIXEL_RGB);
    const Picture bgr = makePicture(sig::PIXEL_BGR);
    const Picture mono = makePicture(sig::PIXEL_MONO);

    repeat(suite, "to bgr", [=] { bgr->copy(*rgb); });
    // libyuv names formats by their order in a word: RAW is R, G, B in memory and RGB24 is B, G,
    // R, so this is the same swap as rgb to bgr. Row sizes are passed as strides, which allows for
    // padded rows.
    repeat(suite, "RAWToRGB24",
           [=] { libyuv::RAWToRGB24(bytes(rgb), rgb->getRowSize(), bytes(bgr), bgr->getRowSize(), kWidth, kHeight); });
    suite.compare("640x480 rgb to bgr, against libyuv's RAWToRGB24", "to bgr", "RAWToRGB24", 3);

    repeat(suite, "to mono", [=] { mono->copy(*rgb); });
    repeat(suite, "RAWToJ400",
           [=] { libyuv::RAWToJ400(bytes(rgb), rgb->getRowSize(), bytes(mono), mono->getRowSize(), kWidth, kHeight); });
    suite.compare("640x480 rgb to mono, against libyuv's RAWToJ400", "to mono", "RAWToJ400", 2);

    repeat(suite, "to rgb", [=] { twin->copy(*rgb); });
    // Both pictures have the same format and size, so the source's byte count also fits the
    // destination.
    repeat(suite, "memcpy", [=] { std::memcpy(twin->data(), rgb->data(), rgb->getRawImageSize()); });
    suite.compare("640x480 rgb to rgb, against memcpy", "to rgb", "memcpy", 1.1);

    const auto writer = std::make_shared<os::impl::BufferedConnectionWriter>();
    repeat(suite, "write", [=] {
        // The writer is reused between iterations; without clearing it, each message would be
        // added to the ones before.
        writer->clear();
        rgb->write(*writer);
    });
    // Reuses the memcpy time registered for the copy from rgb to rgb. No number is given for this
    // ratio, unlike the others.
    suite.compare("640x480 rgb written into a message, against memcpy", "write", "memcpy", std::nullopt);
}

} // namespace vorn::bench
