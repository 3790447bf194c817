#include <vorn/dev/DevicePipe.h>

#include <vorn/dev/IAudioGrabberSound.h>
#include <vorn/dev/IAudioRender.h>
#include <vorn/dev/IAudioVisualGrabber.h>
#include <vorn/dev/IAudioVisualStream.h>
#include <vorn/dev/IFrameGrabberImage.h>
#include <vorn/dev/IFrameWriterAudioVisual.h>
#include <vorn/dev/IFrameWriterImage.h>
#include <vorn/dev/impl/Subdevice.h>
#include <vorn/sig/Image.h>
#include <vorn/sig/Sound.h>

#include <cstdio>

namespace vorn::dev {
namespace {

constexpr int kSoundBytesPerSample = 2;

bool openSide(const char* key, PolyDriver& driver, os::Searchable& config, const char* comment) {
    if (!config.check(key, comment)) {
        std::printf("\"--%s <name>\" not set\n", key);
        return false;
    }
    return impl::openSubdevice(driver, config, key);
}

/// An audio-visual stream counts for both only when it says it carries both.
bool carriesBoth(const PolyDriver& driver) {
    auto* const stream = driver.view<IAudioVisualStream>();
    return stream == nullptr || (stream->hasAudio() && stream->hasVideo());
}

} // namespace

bool DevicePipe::open(os::Searchable& config) {
    if (!openSide("source", source, config, "device to read from (string or nested properties)")) {
        return false;
    }
    if (!openSide("sink", sink, config, "device to write to (string or nested properties)")) {
        source.close();
        return false;
    }
    return true;
}

bool DevicePipe::close() {
    std::puts("Devices closing");
    source.close();
    sink.close();
    return true;
}

bool DevicePipe::updateService() {
    auto* const imageSource = source.view<IFrameGrabberImage>();
    auto* const soundSource = source.view<IAudioGrabberSound>();
    auto* const bothSource = carriesBoth(source) ? source.view<IAudioVisualGrabber>() : nullptr;
    auto* const imageSink = sink.view<IFrameWriterImage>();
    auto* const soundSink = sink.view<IAudioRender>();
    auto* const bothSink = carriesBoth(sink) ? sink.view<IFrameWriterAudioVisual>() : nullptr;

    sig::ImageOf<sig::PixelRgb> image;
    sig::Sound sound(kSoundBytesPerSample);
    if (bothSource != nullptr && bothSink != nullptr) {
        if (!bothSource->getAudioVisual(image, sound)) {
            return false;
        }
        bothSink->putAudioVisual(image, sound);
        std::printf("piped %dx%d image, %dx%d sound\n", image.width(), image.height(), sound.getSamples(),
                    sound.getChannels());
        return true;
    }
    if (imageSource != nullptr && imageSink != nullptr) {
        if (!imageSource->getImage(image)) {
            return false;
        }
        imageSink->putImage(image);
        std::printf("piped %dx%d image\n", image.width(), image.height());
        return true;
    }
    if (soundSource != nullptr && soundSink != nullptr) {
        if (!soundSource->getSound(sound)) {
            return false;
        }
        soundSink->renderSound(sound);
        std::printf("piped %dx%d sound\n", sound.getSamples(), sound.getChannels());
        return true;
    }
    std::puts("Don't know how to pipe between these devices.");
    std::puts("Piping is very limited at the moment.");
    std::puts("You're probably better off writing some short custom code.");
    return false;
}

} // namespace vorn::dev
