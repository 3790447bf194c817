/*
 * Decodes an analog board's frames into channel values and keeps a status that tells readers
 * whether to use them. The constructor sizes the channels, `start` fetches the full scales and
 * sends the setup messages, and then `handleFrames` takes each cycle's frames while `read` copies
 * out the latest values. The mutex guards the values, status, time stamp and counters. The full
 * scales are written only by the constructor and `start`, so `start` must be over before frames
 * are handled.
 */
#include "motion/AnalogSensor.h"

#include "motion/CanBusResources.h"

#include <vorn/os/Lock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace vorn::dev::motion {
namespace {

using namespace std::chrono_literals;

/// A sensor that has been silent for longer has timed out.
constexpr auto kMaxSilence = 100ms;

// First byte of the request, and expected back as the first byte of the reply.
constexpr std::uint8_t kGetFullScale = 0x18;
// This applies to each channel, so a board that answers none of its six holds up `start` for about
// 1.5 seconds.
constexpr auto kFullScaleTimeout = 250ms;
constexpr auto kFullScalePoll = 200us;
/// Three forces and three torques.
constexpr int kCalibratedChannels = 6;
// A channel whose query gets no answer keeps its value from here.
constexpr std::array<double, kCalibratedChannels> kDefaultFullScale{500, 500, 1000, 8, 8, 8};

enum FrameType : int { FIRST_WORDS = 0xA, SECOND_WORDS = 0xB, FIRST_BYTES = 0xC, SECOND_BYTES = 0xD };

constexpr int kWordsPerFrame = 3;
constexpr int kWordFrameLength = 2 * kWordsPerFrame;
/// The 16-bit value that means zero.
constexpr double kMidScale = 32768;

/// The channels from `first` up to, but without, `end`.
struct ChannelRange {
    int first = 0;
    int end = 0;
};

/// The channels that a frame of 8-bit values carries, as far as the sensor has them.
ChannelRange byteChannels(const Frame& frame, int channels) {
    // A board with 6 channels gets {0, 6} for the first frame and {7, 6} for the second. The
    // latter ends before it begins, so the decoding loop does not run.
    switch (frame.type()) {
    case FIRST_BYTES: return {0, std::min(7, channels)};
    case SECOND_BYTES: return {7, std::min(15, channels)};
    default: return {};
    }
}

// The channel has to match too, so that a late reply about channel 1 is not stored as the scale of
// channel 2.
bool isFullScaleReply(const Frame& frame, int channel) {
    return (frame.id == 0x2D0 || frame.id == 0x2E0) && frame.length == 4 && frame.data[0] == kGetFullScale &&
           frame.data[1] == channel;
}

void sendIfGiven(CanBusResources& bus, const std::optional<Frame>& message) {
    if (message) {
        bus.write({&*message, 1});
    }
}

} // namespace

AnalogSensor::AnalogSensor(AnalogSensorParameters parameters) : parameters(std::move(parameters)) {
    // `parameters` alone would name the constructor's argument, which has been moved from, hence
    // `this->`. The values are sized first because `getChannels` gives their number. In any other
    // format there are no channels.
    if (isOpen()) {
        values.resize(this->parameters.channels);
        fullScale.assign(std::min(getChannels(), kCalibratedChannels), 1.0);
    }
    if (isScaled()) {
        std::copy_n(kDefaultFullScale.begin(), fullScale.size(), fullScale.begin());
    }
}

void AnalogSensor::start(CanBusResources& bus, os::Clock& clock) {
    std::fprintf(stderr, "--> Initializing analog device %s\n", getDeviceId().c_str());
    for (const std::string& warning : parameters.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    // A calibrated board with another number of channels is not asked and keeps the defaults.
    if (isScaled() && getChannels() == kCalibratedChannels) {
        for (int channel = 0; channel < kCalibratedChannels; ++channel) {
            queryFullScale(channel, bus, clock);
        }
    }
    if (isOpen()) {
        std::fputs("Sensor Fullscale: ", stderr);
        for (const double scale : fullScale) {
            std::fprintf(stderr, " %f ", scale);
        }
        std::fputs(" \n ", stderr);
    }
    sendIfGiven(bus, parameters.speedMessage);
    sendIfGiven(bus, parameters.initMessage);
}

void AnalogSensor::queryFullScale(int channel, CanBusResources& bus, os::Clock& clock) {
    // The request goes to the identifier of the init message, or to 0 when there is none.
    const Frame request{.id = parameters.initMessage ? parameters.initMessage->id : 0,
                        .length = 2,
                        .data = {kGetFullScale, static_cast<std::uint8_t>(channel)}};
    bus.write({&request, 1});
    const auto deadline = clock.now() + kFullScaleTimeout;
    for (bool lastLook = false; !lastLook; clock.sleepFor(kFullScalePoll)) {
        // Noted before the read, so the bus is looked at once more after the deadline and a reply
        // that came during the last pause is still found.
        lastLook = clock.now() >= deadline;
        bus.read();
        for (const Frame& frame : bus.getFrames()) {
            if (isFullScaleReply(frame, channel)) {
                // The high byte comes first: 0x01 and 0xF4 give 1 * 256 + 244 = 500.
                fullScale[channel] = frame.data[2] * 256 + frame.data[3];
                return;
            }
        }
    }
    std::fputs("Trying to get fullscale data from sensor: no answer recieved or message lost\n", stderr);
}

void AnalogSensor::stop(CanBusResources& bus) const {
    if (isOpen()) {
        sendIfGiven(bus, parameters.closeMessage);
    }
}

bool AnalogSensor::handleFrames(std::span<const Frame> frames, os::Clock::TimePoint now) {
    // Held for the whole cycle, so a reader does not see the first half of the channels updated
    // without the second when both frames came together.
    const os::Lock lock(mutex);
    bool expected = true;
    for (const Frame& frame : frames) {
        if (isOpen() && frame.messageClass() == CAN_CLASS_ANALOG && frame.sender() == parameters.boardId &&
            !isCutShort(frame)) {
            // A frame of an unknown type renews the time stamp as well, since it shows that the
            // board is alive.
            timeStamp = now;
            expected = parameters.format == 8 ? decode8(frame) : decode16(frame);
        }
    }
    // This runs even when no frame came, so silence is noticed only if the driver calls in every
    // cycle. A board that has not sent yet counts as timed out. The next frame that is decoded
    // replaces the status.
    if (!timeStamp || now - *timeStamp > kMaxSilence) {
        status = STATUS_TIMEOUT;
    }
    return expected;
}

/// Only 8-bit frames are passed over for that: in a 16-bit one a wrong length is the board's way to report an error.
bool AnalogSensor::isCutShort(const Frame& frame) const {
    // With 6 channels, a first frame of 5 bytes is cut short. It does not renew the time stamp, so
    // a board that sends nothing else times out.
    const ChannelRange range = byteChannels(frame, parameters.channels);
    return parameters.format == 8 && frame.length < range.end - range.first;
}

bool AnalogSensor::decode8(const Frame& frame) {
    status = STATUS_OK;
    if (frame.type() < FIRST_WORDS || frame.type() > SECOND_BYTES) {
        std::fprintf(stderr, "Warning, got unexpected class 0x3 msg(s): groupId 0x%x\n", frame.type());
        return false;
    }
    // The two word types pass the check above but have an empty range here, so they change no
    // values.
    const ChannelRange range = byteChannels(frame, parameters.channels);
    for (int channel = range.first; channel < range.end; ++channel) {
        // Values stay raw, from 0 to 255, because calibration applies only to the 16-bit format.
        values[channel] = frame.data[channel - range.first];
    }
    return true;
}

bool AnalogSensor::decode16(const Frame& frame) {
    // Six bytes are a good frame. A seventh byte of 1 means saturation, and any other length or
    // seventh byte is an error.
    const bool saturated = frame.length == kWordFrameLength + 1 && frame.data[kWordFrameLength] == 1;
    status = frame.length == kWordFrameLength ? STATUS_OK : saturated ? STATUS_SATURATION : STATUS_ERROR;
    if (frame.type() < FIRST_WORDS || frame.type() > SECOND_BYTES) {
        std::fputs("Warning, got unexpected class 0x3 msg(s)\n", stderr);
        return false;
    }
    // A saturated frame still updates the values, but `read` holds them back until the status is
    // ok again.
    if (frame.type() <= SECOND_WORDS && frame.length >= kWordFrameLength) {
        const int first = (frame.type() - FIRST_WORDS) * kWordsPerFrame;
        // The two word types cover channels 0 to 2 and 3 to 5, so the index stays within the six
        // full scales.
        for (int channel = first; channel < std::min(first + kWordsPerFrame, getChannels()); ++channel) {
            const double value = frame.uint16At(2 * (channel - first)) - kMidScale;
            // With a full scale of 500, a raw 49152 is 16384 above the middle and gives 16384 *
            // 500 / 32768 = 250.
            values[channel] = isScaled() ? value * fullScale[channel] / kMidScale : value;
        }
    }
    return true;
}

AnalogSensor::Counters AnalogSensor::takeCounters() {
    const os::Lock lock(mutex);
    // Copied and cleared under one lock, so that no count from a concurrent `read` is lost in
    // between.
    return std::exchange(counters, {});
}

int AnalogSensor::read(sig::Vector& out) {
    if (!isOpen()) {
        return STATUS_ERROR;
    }
    const os::Lock lock(mutex);
    // The counters count reads, not frames: ten reads during one silence add ten time-outs.
    switch (status) {
    case STATUS_OK:
        out.resize(values.size());
        std::ranges::copy(values, out.begin());
        break;
    case STATUS_SATURATION: ++counters.saturations; break;
    case STATUS_TIMEOUT: ++counters.timeouts; break;
    default: ++counters.errors; break;
    }
    return status;
}

// The board has a single status, so the answer is the same for every channel.
int AnalogSensor::getState(int /*channel*/) {
    const os::Lock lock(mutex);
    return status;
}

} // namespace vorn::dev::motion
