/*
 * Turns the values read from a board into what the window shows, saves or complains of, without
 * touching a widget or the board. A value that has not come travels as an empty optional until it
 * becomes a placeholder text, an entry in the list of missing requests or a mismatch. The extremes
 * carry state from one call to the next: raw readings widen them, and channelDisplay() turns them
 * into texts.
 */
#include "CalibrationView.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>

namespace vorn::wendle {
namespace {

using os::impl::formatted;

constexpr int kForceChannels = 3;

const char* unitOf(int channel) { return channel < kForceChannels ? "N" : "N/m"; }

} // namespace

std::string valueText(const std::optional<int>& value) { return value ? std::to_string(*value) : kNotRead; }

void Extremes::take(const MaybeChannels& arrived, bool calibrated) {
    if (calibrated) {
        *this = {};
        // The defaults put the maxima at 0 and the minima at 0xFFFF, so the first raw reading
        // afterwards replaces both: 33000 and then 32900 gives a spread of 100.
        return;
    }
    for (std::size_t channel = 0; channel < arrived.size(); ++channel) {
        if (const std::optional<int> reading = arrived[channel]) {
            maxima[channel] = std::max(maxima[channel], *reading);
            minima[channel] = std::min(minima[channel], *reading);
            taken[channel] = true;
        }
    }
}

ChannelDisplay channelDisplay(const MaybeChannels& readings, const Extremes& extremes, const MaybeChannels& fullScales,
                              bool calibrated) {
    ChannelDisplay display;
    for (int channel = 0; channel < std::ssize(fullScales); ++channel) {
        // The channels are all checked before any text is made, since a single complaint turns
        // every force into "ERROR".
        if (calibrated && fullScales[channel].value_or(0) == 0) {
            display.complaints.push_back(formatted("Error getting the full scale %d from the sensor", channel));
        }
    }
    for (int channel = 0; channel < std::ssize(readings); ++channel) {
        ChannelTexts& texts = display.channels.emplace_back();
        const std::optional<int>& reading = readings[channel];
        // 0x8000 shows as 0, 0xFFFF as 32767 and 0 as -32768. The extremes below stay uncentred.
        const int centred = reading.value_or(kReadingMidpoint) - kReadingMidpoint;
        texts.reading = reading ? std::to_string(centred) : kNotRead;
        const std::string unknownForce = formatted("%s %s", kNotRead, unitOf(channel));
        if (!calibrated) {
            const bool taken = extremes.taken[channel];
            texts.maximum = taken ? std::to_string(extremes.maxima[channel]) : kNotRead;
            texts.minimum = taken ? std::to_string(extremes.minima[channel]) : kNotRead;
            texts.spread = taken ? std::to_string(extremes.maxima[channel] - extremes.minima[channel]) : kNotRead;
            texts.force = unknownForce;
            continue;
        }
        texts.maximum = texts.minimum = texts.spread = kNotRead;
        if (!display.complaints.empty()) {
            texts.force = "ERROR";
        } else if (reading) {
            // On channel 0, a reading of 49152 is centred to 16384, half the midpoint, so a full
            // scale of 200 gives "+100.000 N". The division must be in double: between integers it
            // would give 0 for nearly every reading.
            texts.force = formatted("%+.3f %s", centred / double(kReadingMidpoint) * fullScales[channel].value_or(0),
                                    unitOf(channel));
        } else {
            texts.force = unknownForce;
        }
    }
    return display;
}

FileToSave fileToSave(const BoardValues& values, const std::function<bool(std::uint8_t command)>& lacks) {
    FileToSave saved;
    // Each kind of value, as the file holds it, with the command that reads it.
    const auto take = [&](std::uint8_t command, const auto& read, auto& into, const auto& unread) {
        const bool lacked = lacks(command);
        bool complete = true;
        for (std::size_t i = 0; i < std::size(read); ++i) {
            complete = complete && (read[i] || lacked);
            into[i] = read[i].value_or(unread);
        }
        if (!complete) {
            // Listed once for the kind, however many of its elements are missing.
            saved.missing.push_back(command);
        }
    };
    CalibrationFile file;
    // Single values are wrapped in arrays of one, so that take() can treat them like the other
    // kinds.
    std::array<std::string, 1> serial;
    std::array<int, 1> gain{};
    take(GET_SERIAL_CMD, std::array{values.serial}, serial, std::string(kUnreadSerial));
    take(GET_OFFSET_CMD, values.offsets, file.offsets, 0);
    take(GET_MATRIX_ELEMENT_CMD, values.matrix, file.matrix.matrix, 0);
    take(GET_MATRIX_GAIN_CMD, std::array{values.gain}, gain, 0);
    take(GET_CALIBRATION_BIAS_CMD, values.calibrationBiases, file.biases, 0);
    take(GET_FULL_SCALE_CMD, values.fullScales, file.matrix.fullScales, 0);
    file.serial = serial[0];
    file.matrix.gain = gain[0];
    if (saved.missing.empty()) {
        saved.file = std::move(file);
    }
    return saved;
}

std::vector<MatrixElement> mismatches(const MatrixValues& sent,
                                      const std::array<std::optional<int>, kMatrixSize>& read) {
    std::vector<MatrixElement> found;
    for (int index = 0; index < kMatrixSize; ++index) {
        if (read[index] != sent[index]) {
            // With six columns, index 8 is row 1, column 2.
            found.push_back({index / kMatrixColumns, index % kMatrixColumns});
        }
    }
    return found;
}

} // namespace vorn::wendle
