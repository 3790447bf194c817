#include <vorn/sim/MotorBoard.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn::sim {
namespace {

using Axis = MotorBoard::Axis;
using Bytes = std::vector<std::uint8_t>;

enum Code : int {
    PID_ON = 1,
    PID_OFF = 2,
    AMPLIFIER_ON = 5,
    AMPLIFIER_OFF = 6,
    READ_MODE = 7,
    READ_DONE = 8,
    SET_MODE = 9,
    READ_REFERENCE = 22,
    MOVE_TO = 27,
    MOVE_AT = 28,
    SET_ENCODER = 29,
    SET_REFERENCE = 62,
    SET_LOWER_LIMIT = 64,
    SET_UPPER_LIMIT = 66,
    SET_MASK = 73,
    SET_SHIFT = 74,
};

enum Mode : int { IDLE = 0, POSITION = 1, VELOCITY = 2 };

/// The settings that the next higher code reads back, and with how many bytes.
const std::map<int, int> kReadableSettings{{25, 2}, {30, 2}, {32, 2}, {34, 2}, {36, 2}, {38, 2}, {40, 2},
                                           {42, 2}, {44, 2}, {64, 4}, {66, 4}, {78, 7}, {80, 7}};

void append(Bytes& bytes, long long value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

/// A signed little-endian number. Missing bytes are zero.
int numberAt(const Bytes& bytes, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size && offset + i < bytes.size(); ++i) {
        value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    }
    return size == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
}

double withinLimits(const Axis& axis, double position) {
    if (axis.settings.contains(SET_LOWER_LIMIT) && axis.settings.contains(SET_UPPER_LIMIT)) {
        position = std::max<double>(position, numberAt(axis.settings.at(SET_LOWER_LIMIT), 0, 4));
        position = std::min<double>(position, numberAt(axis.settings.at(SET_UPPER_LIMIT), 0, 4));
    }
    return position;
}

void move(Axis& axis, double milliseconds) {
    if (!axis.pidOn || !axis.amplifierOn) {
        return;
    }
    const double step = axis.speed * milliseconds;
    if (axis.mode == VELOCITY) {
        axis.position = axis.target = withinLimits(axis, axis.position + step);
    } else if (axis.mode == POSITION) {
        const double goal = withinLimits(axis, axis.target);
        const bool arrives = step == 0 || std::abs(goal - axis.position) <= std::abs(step);
        axis.position = arrives ? goal : axis.position + std::copysign(step, goal - axis.position);
    }
}

/// The data of the reply; nothing when the code is no request.
std::optional<Bytes> answer(const Axis& axis, int code) {
    Bytes reply;
    if (code == READ_MODE) {
        append(reply, axis.mode, 2);
    } else if (code == READ_DONE) {
        append(reply, axis.position == axis.target || axis.position == withinLimits(axis, axis.target) ? 1 : 0, 2);
    } else if (code == READ_REFERENCE) {
        append(reply, std::llround(axis.target), 4);
    } else if (const auto readable = kReadableSettings.find(code - 1); readable != kReadableSettings.end()) {
        if (axis.settings.contains(code - 1)) {
            reply = axis.settings.at(code - 1);
        }
        reply.resize(readable->second);
    } else {
        return std::nullopt;
    }
    return reply;
}

void obey(Axis& axis, int code, const Bytes& data) {
    switch (code) {
    case PID_ON:
    case PID_OFF:
        axis.pidOn = code == PID_ON;
        axis.mode = axis.pidOn ? POSITION : IDLE;
        axis.target = axis.position;
        break;
    case AMPLIFIER_ON:
    case AMPLIFIER_OFF: axis.amplifierOn = code == AMPLIFIER_ON; break;
    case SET_MODE: axis.mode = numberAt(data, 0, 1); break;
    case MOVE_TO:
    case SET_REFERENCE:
        axis.mode = POSITION;
        axis.target = numberAt(data, 0, 4);
        axis.speed = numberAt(data, 4, 2) / 100.0;
        break;
    case MOVE_AT:
        axis.mode = VELOCITY;
        axis.speed = std::ldexp(numberAt(data, 0, 2), -axis.velocityShift);
        break;
    case SET_ENCODER: axis.position = axis.target = numberAt(data, 0, 4); break;
    case SET_MASK: axis.broadcastMask = numberAt(data, 0, 4); break;
    case SET_SHIFT: axis.velocityShift = numberAt(data, 0, 2); break;
    default: axis.settings[code] = data; break;
    }
}

} // namespace

void MotorBoard::receive(const Frame& frame, Frames& replies) {
    if (frame.id != static_cast<std::uint32_t>(address) || frame.data.empty()) {
        return;
    }
    Axis& axis = axes[frame.data[0] >> 7];
    const int code = frame.data[0] & 0x7F;
    if (auto reply = answer(axis, code)) {
        reply->insert(reply->begin(), frame.data[0]);
        replies.push_back({frame.id << 4, *reply});
    } else {
        obey(axis, code, {frame.data.begin() + 1, frame.data.end()});
    }
}

Frame MotorBoard::broadcastFrame(int type) const {
    return {static_cast<std::uint32_t>(0x100 | address << 4 | type), {}};
}

void MotorBoard::broadcast(Frames& frames) {
    for (Axis& axis : axes) {
        move(axis, static_cast<double>(cycle.count()));
    }
    const auto send = [&](int type, int size, std::initializer_list<long long> values) {
        if (((axes[0].broadcastMask | axes[1].broadcastMask) >> (type - 1) & 1) != 0) {
            Frame& frame = frames.emplace_back(broadcastFrame(type));
            for (const long long value : values) {
                append(frame.data, value, size);
            }
        }
    };
    const Axis& a = axes[0];
    const Axis& b = axes[1];
    send(1, 4, {std::llround(a.position), std::llround(b.position)});
    send(2, 2, {a.pidOutput, b.pidOutput});
    send(3, 2, {a.faults, b.faults, canStatus | boardStatus << 8, 0});
    send(4, 2, {a.current, b.current, a.positionError, b.positionError});
    send(7, 2, {a.measuredSpeed, b.measuredSpeed, a.measuredAcceleration, b.measuredAcceleration});
}

Frames MotorBoard::textFrames(std::string_view text, int number) const {
    constexpr std::size_t kPerFrame = 6;
    Frames frames;
    for (std::size_t start = 0; start < text.size(); start += kPerFrame) {
        Frame& frame = frames.emplace_back(broadcastFrame(6));
        append(frame.data, start + kPerFrame < text.size() ? 0x06 : 0x86, 1);
        append(frame.data, number << 4 | static_cast<int>(start / kPerFrame), 1);
        const std::string_view piece = text.substr(start, kPerFrame);
        frame.data.insert(frame.data.end(), piece.begin(), piece.end());
    }
    return frames;
}

} // namespace vorn::sim
