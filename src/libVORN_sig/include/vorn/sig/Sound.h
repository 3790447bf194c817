#pragma once

#include <vorn/sig/Image.h>

#include <cstdint>

namespace vorn::sig {

/// A block of audio samples and the frequency at which they were taken.
///
/// It travels as a list of two: an image of integers, with a column for each sample and a row for each channel, and a
/// bottle that holds the frequency. Copies are deep. Threads may look at a sound and send it side by side while nobody
/// changes it.
class Sound : public os::Portable {
public:
    /// The only resolution there is.
    static constexpr int kBytesPerSample = 2;

    Sound() = default;
    explicit Sound(int bytesPerSample);

    int getSamples() const { return values.width(); }
    int getChannels() const { return values.height(); }
    int getBytesPerSample() const { return kBytesPerSample; }

    /// A new size makes the sound silent.
    void resize(int samples, int channels) { values.resize(samples, channels); }

    /// The value of a sample, which must exist.
    std::int32_t& at(int sample, int channel) { return values.pixel(sample, channel); }
    std::int32_t at(int sample, int channel) const { return values.pixel(sample, channel); }

    /// In samples per second.
    int getFrequency() const { return frequency; }
    void setFrequency(int samplesPerSecond) { frequency = samplesPerSecond; }

    /// A read that fails leaves the frequency 0.
    bool read(os::ConnectionReader& connection) override;
    /// The samples are not copied: they must stay as they are until the message has been sent.
    bool write(os::ConnectionWriter& connection) override;

private:
    ImageOf<std::int32_t> values;
    int frequency = 0;
};

} // namespace vorn::sig
