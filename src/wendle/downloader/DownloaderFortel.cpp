#include "Downloader.h"

#include <vorn/dev/CanIdentifier.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace vorn::wendle {
namespace {

using namespace std::chrono_literals;
using os::impl::concat;

constexpr int kOffsetTolerance = 128;
constexpr int kMaxOffsetSteps = 1023;
/// The time a channel needs to follow a new offset.
constexpr auto kOffsetSettlingTime = 3ms;

bool isNear(int value, int target) { return std::abs(value - target) <= kOffsetTolerance; }

} // namespace

int Downloader::tell(int address, const Bytes& request) { return send(dev::CAN_CLASS_SENSOR, address, request); }

bool Downloader::isReplyTo(const Bytes& request, std::size_t length, int address, const Reply& reply) {
    // The reply repeats the request, whose bytes after the command name what it reads: its channel, mode, or row and
    // column. Another board's reply, or this board's to another request, may come first on a busy bus.
    return reply.id == dev::canIdentifier(dev::CAN_CLASS_SENSOR, address, dev::kCanComputerAddress) &&
           reply.data.size() >= std::max(length, request.size()) &&
           std::ranges::equal(request, std::span(reply.data).first(request.size()));
}

std::optional<Downloader::Bytes> Downloader::ask(int address, const Bytes& request, std::size_t length) {
    if (!isReady()) {
        return std::nullopt;
    }
    // Whatever waits in the queue came before the request, and cannot answer it.
    collect(0);
    if (tell(address, request) != 0) {
        return std::nullopt;
    }
    Replies replies = collect(1, kReplyTimeout, [&](const dev::CanMessage& frame) {
        return isReplyTo(request, length, address, Reply::of(frame));
    });
    if (replies.empty()) {
        return std::nullopt;
    }
    return std::move(replies[0].data);
}

int Downloader::askValue(int address, const Bytes& request, int& value) {
    const std::size_t at = request.size();
    const std::optional<Bytes> reply = ask(address, request, at + 2);
    if (!reply) {
        return -1;
    }
    value = (*reply)[at] << 8 | (*reply)[at + 1];
    return 0;
}

int Downloader::setMatrixElement(int address, int row, int column, int value) {
    return tell(address, {SET_MATRIX_ELEMENT_CMD, byteOf(row), byteOf(column), byteOf(value, 1), byteOf(value)});
}

int Downloader::getMatrixElement(int address, int row, int column, int& value) {
    return askValue(address, {GET_MATRIX_ELEMENT_CMD, byteOf(row), byteOf(column)}, value);
}

int Downloader::setMatrixGain(int address, int gain) { return tell(address, {SET_MATRIX_GAIN_CMD, byteOf(gain)}); }

int Downloader::getMatrixGain(int address, int& gain) {
    const std::optional<Bytes> reply = ask(address, {GET_MATRIX_GAIN_CMD}, 2);
    if (!reply) {
        return -1;
    }
    gain = (*reply)[1];
    return 0;
}

int Downloader::setOffset(int address, int channel, int offset) {
    return tell(address, {SET_OFFSET_CMD, byteOf(channel), byteOf(offset, 1), byteOf(offset)});
}

int Downloader::getOffset(int address, int channel, int& offset) {
    return askValue(address, {GET_OFFSET_CMD, byteOf(channel)}, offset);
}

int Downloader::getChannelValue(int address, int channel, bool calibrated, int& value) {
    return askValue(address, {GET_CHANNEL_VALUE_CMD, byteOf(channel), calibrated}, value);
}

int Downloader::resetCalibrationBias(int address) { return tell(address, {CALIBRATION_BIAS_CMD, BIAS_RESET}); }

int Downloader::setCalibrationBias(int address) { return tell(address, {CALIBRATION_BIAS_CMD, BIAS_FROM_READING}); }

int Downloader::setCalibrationBias(int address, int channel, int bias) {
    return tell(address, {CALIBRATION_BIAS_CMD, BIAS_TO_VALUE, byteOf(channel), byteOf(bias, 1), byteOf(bias)});
}

int Downloader::getCalibrationBias(int address, int channel, int& bias) {
    return askValue(address, {GET_CALIBRATION_BIAS_CMD, byteOf(channel)}, bias);
}

int Downloader::resetCurrentBias(int address) { return tell(address, {CURRENT_BIAS_CMD, BIAS_RESET}); }

int Downloader::setCurrentBias(int address) { return tell(address, {CURRENT_BIAS_CMD, BIAS_FROM_READING}); }

int Downloader::getCurrentBias(int address, int channel, int& bias) {
    return askValue(address, {GET_CURRENT_BIAS_CMD, byteOf(channel)}, bias);
}

int Downloader::setFullScale(int address, int channel, int fullScale) {
    return tell(address, {SET_FULL_SCALE_CMD, byteOf(channel), byteOf(fullScale, 1), byteOf(fullScale)});
}

int Downloader::getFullScale(int address, int channel, int& fullScale) {
    return askValue(address, {GET_FULL_SCALE_CMD, byteOf(channel)}, fullScale);
}

int Downloader::setSerial(int address, std::string_view serial) {
    Bytes request(1 + kSerialLength);
    request[0] = SET_SERIAL_CMD;
    std::ranges::copy(serial.substr(0, kSerialLength), request.begin() + 1);
    return tell(address, request);
}

int Downloader::getSerial(int address, std::string& serial) {
    const std::optional<Bytes> reply = ask(address, {GET_SERIAL_CMD}, 1 + kSerialLength);
    if (!reply) {
        return -1;
    }
    serial.assign(reply->begin() + 1, std::find(reply->begin() + 1, reply->end(), 0));
    return 0;
}

int Downloader::openCalibration(int address) { return tell(address, {OPEN_CALIBRATION_CMD, 1}); }

int Downloader::saveToEeprom(int address) { return tell(address, {SAVE_TO_EEPROM_CMD}); }

int Downloader::getEepromSaved(int address, bool& saved) {
    const std::optional<Bytes> reply = ask(address, {GET_EEPROM_SAVED_CMD}, 2);
    if (!reply) {
        return -1;
    }
    saved = (*reply)[1] != 0;
    return 0;
}

int Downloader::autoOffset(int address, int target, const std::function<bool()>& carryOn) {
    if (!isReady()) {
        return -1;
    }
    int result = 0;
    for (int channel = 0; channel < kFortelChannels; ++channel) {
        int value = 0;
        switch (adjustOffset(address, channel, target, value, carryOn)) {
        case Adjusted::DONE: break;
        case Adjusted::LOST:
            return fail(concat("ERR: Lost contact with board ", address, " while adjusting channel ", channel));
        case Adjusted::STOPPED:
            return fail(concat("ERR: The adjustment of board ", address, " was stopped on channel ", channel));
        }
        if (!isNear(value, target)) {
            result = fail(concat("ERR: Channel ", channel, " of board ", address, " does not reach the target"));
        }
    }
    return result;
}

Downloader::Adjusted Downloader::adjustOffset(int address, int channel, int target, int& value,
                                              const std::function<bool()>& carryOn) {
    const Bytes valueRequest{GET_CHANNEL_VALUE_CMD, byteOf(channel), 0};
    int offset = 0;
    if (askValue(address, valueRequest, value) != 0 ||
        askValue(address, {GET_OFFSET_CMD, byteOf(channel)}, offset) != 0) {
        return Adjusted::LOST;
    }
    for (int step = 0; step < kMaxOffsetSteps && !isNear(value, target); ++step) {
        if (carryOn && !carryOn()) {
            return Adjusted::STOPPED;
        }
        offset += value <= target ? 1 : -1;
        if (offset < 0 || offset > kMaxFortelOffset) {
            offset = kMaxFortelOffset;
        }
        if (setOffset(address, channel, offset) != 0) {
            return Adjusted::LOST;
        }
        time.sleepFor(kOffsetSettlingTime);
        if (askValue(address, valueRequest, value) != 0) {
            return Adjusted::LOST;
        }
    }
    return Adjusted::DONE;
}

} // namespace vorn::wendle
