#include "CalibrationView.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>

namespace vorn::wendle {
namespace {

using os::impl::formatted;

constexpr int kForceChannels = 3;

const char* unitOf(int channel) { return channel < kForceChannels ? "N" : "N/m"; }

} // namespace

void Extremes::take(const ChannelValues& readings, bool calibrated) {
    if (calibrated) {
        *this = {};
        return;
    }
    for (std::size_t channel = 0; channel < readings.size(); ++channel) {
        maxima[channel] = std::max(maxima[channel], readings[channel]);
        minima[channel] = std::min(minima[channel], readings[channel]);
    }
}

ChannelDisplay channelDisplay(const ChannelValues& readings, const Extremes& extremes, const ChannelValues& fullScales,
                              bool calibrated) {
    ChannelDisplay display;
    for (int channel = 0; channel < std::ssize(fullScales); ++channel) {
        if (calibrated && fullScales[channel] == 0) {
            display.complaints.push_back(formatted("Error getting the full scale %d from the sensor", channel));
        }
    }
    for (int channel = 0; channel < std::ssize(readings); ++channel) {
        ChannelTexts& texts = display.channels.emplace_back();
        const int centred = readings[channel] - kReadingMidpoint;
        texts.reading = std::to_string(centred);
        if (!calibrated) {
            texts.maximum = std::to_string(extremes.maxima[channel]);
            texts.minimum = std::to_string(extremes.minima[channel]);
            texts.spread = std::to_string(extremes.maxima[channel] - extremes.minima[channel]);
            texts.force = formatted("--- %s", unitOf(channel));
            continue;
        }
        texts.maximum = texts.minimum = texts.spread = "---";
        texts.force =
            !display.complaints.empty()
                ? "ERROR"
                : formatted("%+.3f %s", centred / double(kReadingMidpoint) * fullScales[channel], unitOf(channel));
    }
    return display;
}

std::vector<MatrixElement> mismatches(const MatrixValues& sent,
                                      const std::array<std::optional<int>, kMatrixSize>& read) {
    std::vector<MatrixElement> found;
    for (int index = 0; index < kMatrixSize; ++index) {
        if (read[index] != sent[index]) {
            found.push_back({index / kMatrixColumns, index % kMatrixColumns});
        }
    }
    return found;
}

} // namespace vorn::wendle
