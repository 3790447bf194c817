#include <vorn/sim/FortelBoard.h>

#include <algorithm>

namespace vorn::sim {
namespace {

constexpr int kSensorClass = 2;
constexpr int kChannels = 6;
constexpr int kMidpoint = 0x8000;

enum Command : std::uint8_t {
    SET_ELEMENT = 0x03,
    SET_OFFSET = 0x04,
    OPEN_CALIBRATION = 0x07,
    SAVE = 0x09,
    GET_ELEMENT = 0x0A,
    GET_OFFSET = 0x0B,
    GET_VALUE = 0x0C,
    SET_GAIN = 0x11,
    GET_GAIN = 0x12,
    SET_BIAS = 0x13,
    GET_BIAS = 0x14,
    SET_CURRENT_BIAS = 0x15,
    GET_CURRENT_BIAS = 0x16,
    SET_FULL_SCALE = 0x17,
    GET_FULL_SCALE = 0x18,
    SET_SERIAL = 0x19,
    GET_SERIAL = 0x1A,
    GET_SAVED = 0x1B,
};

/// A command with the length that it must have, as a case label.
constexpr std::size_t form(std::uint8_t command, std::size_t length) { return 16 * command + length; }

std::uint16_t reading(int aroundZero) { return std::clamp(kMidpoint + aroundZero, 0, 0xFFFF); }

} // namespace

std::uint16_t FortelBoard::rawValue(int channel) const {
    return reading((calibration.offsets.at(channel) - balance.at(channel)) * kCountsPerStep);
}

int FortelBoard::force(int channel) const {
    std::int64_t sum = 0;
    for (int column = 0; column < kChannels; ++column) {
        const std::int64_t input = rawValue(column) - kMidpoint + static_cast<std::int16_t>(calibration.biases[column]);
        sum += input * static_cast<std::int16_t>(calibration.matrix.at(channel)[column]);
    }
    return static_cast<int>(sum * calibration.gain / kMidpoint);
}

std::uint16_t FortelBoard::calibratedValue(int channel) const {
    return reading(force(channel) + static_cast<std::int16_t>(currentBiases.at(channel)));
}

void FortelBoard::receive(const Frame& frame, Frames& replies) {
    const bool isRequest = frame.id == kSensorClass * 256U + address && !frame.data.empty() && state == State::RUNNING;
    if (isRequest) {
        ++heard[frame.data[0]];
        if (const auto left = answersLeft.find(frame.data[0]); left != answersLeft.end() && left->second-- <= 0) {
            unanswered.insert(frame.data[0]);
            answersLeft.erase(left);
        }
    }
    if (isRequest && !unanswered.contains(frame.data[0])) {
        if (frame.data[0] == GET_ELEMENT) {
            ++elementReads;
        }
        if (const std::optional<Bytes> values = answer(frame.data)) {
            Bytes& data = replies.emplace_back(reply(kSensorClass, frame.data)).data;
            data.insert(data.end(), values->begin(), values->end());
        } else {
            obey(frame.data);
        }
    }
    FlashBoard::receive(frame, replies);
}

std::optional<FortelBoard::Bytes> FortelBoard::answer(const Bytes& request) const {
    const auto word = [](int value) {
        return Bytes{static_cast<std::uint8_t>(value / 256), static_cast<std::uint8_t>(value % 256)};
    };
    const int channel = request.size() > 1 ? request[1] : 0;
    if (channel >= kChannels || (request.size() > 2 && request[2] >= kChannels)) {
        return std::nullopt;
    }
    Bytes serial(calibration.serial.begin(), calibration.serial.end());
    serial.resize(7);
    switch (form(request[0], request.size())) {
    case form(GET_ELEMENT, 3): return word(calibration.matrix[channel][request[2]]);
    case form(GET_OFFSET, 2): return word(calibration.offsets[channel]);
    case form(GET_VALUE, 3): return word(request[2] != 0 ? calibratedValue(channel) : rawValue(channel));
    case form(GET_GAIN, 1): return Bytes{calibration.gain};
    case form(GET_BIAS, 2): return word(calibration.biases[channel]);
    case form(GET_CURRENT_BIAS, 2): return word(currentBiases[channel]);
    case form(GET_FULL_SCALE, 2): return word(calibration.fullScales[channel]);
    case form(GET_SERIAL, 1): return serial;
    case form(GET_SAVED, 1): return Bytes{calibration == eeprom};
    default: return std::nullopt;
    }
}

void FortelBoard::obey(const Bytes& request) {
    // The value is always in the last two bytes.
    const auto store = [&request](Channels& channels, std::size_t channel) {
        if (channel < channels.size()) {
            channels[channel] = request.end()[-2] * 256 + request.back();
        }
    };
    const auto cancel = [&request](Channels& biases, const auto& valueOf) {
        for (int channel = 0; channel < kChannels; ++channel) {
            biases[channel] = request[1] == 1 ? -valueOf(channel) : 0;
        }
    };
    switch (form(request[0], request.size())) {
    case form(SET_ELEMENT, 5):
        if (request[1] < kChannels && lockedElement != request[1] * kChannels + request[2]) {
            store(calibration.matrix[request[1]], request[2]);
        }
        break;
    case form(SET_OFFSET, 4):
        store(calibration.offsets, request[1]);
        ++offsetWrites;
        break;
    case form(OPEN_CALIBRATION, 2): calibrationOpened = request[1] == 1; break;
    case form(SAVE, 1): eeprom = calibration; break;
    case form(SET_GAIN, 2): calibration.gain = request[1]; break;
    case form(SET_BIAS, 2):
        cancel(calibration.biases, [this](int channel) { return rawValue(channel) - kMidpoint; });
        break;
    case form(SET_BIAS, 5): store(calibration.biases, request[1] == 2 ? request[2] : kChannels); break;
    case form(SET_CURRENT_BIAS, 2): cancel(currentBiases, [this](int channel) { return force(channel); }); break;
    case form(SET_FULL_SCALE, 4): store(calibration.fullScales, request[1]); break;
    case form(SET_SERIAL, 8):
        calibration.serial.assign(request.begin() + 1, std::find(request.begin() + 1, request.end(), 0));
        break;
    default: break;
    }
}

} // namespace vorn::sim
