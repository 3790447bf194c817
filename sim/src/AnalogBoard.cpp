#include <vorn/sim/AnalogBoard.h>

namespace vorn::sim {
namespace {

enum Command : std::uint8_t { SET_STREAMING = 0x07, SET_PERIOD = 0x08, TELL_FULL_SCALE = 0x18 };

std::uint8_t low(int value) { return static_cast<std::uint8_t>(value); }
std::uint8_t high(int value) { return static_cast<std::uint8_t>(value >> 8); }

} // namespace

void AnalogBoard::receive(const Frame& frame, Frames& replies) {
    if (frame.id != (0x200 | address) || frame.data.size() < 2) {
        return;
    }
    const std::uint8_t argument = frame.data[1];
    if (frame.startsWith(SET_STREAMING)) {
        streaming = argument == 0;
    } else if (frame.startsWith(SET_PERIOD)) {
        periodMs = argument;
    } else if (frame.startsWith(TELL_FULL_SCALE) && argument < fullScales.size()) {
        const int scale = fullScales[argument];
        replies.push_back({0x200 | address << 4, {TELL_FULL_SCALE, argument, high(scale), low(scale)}});
    }
}

void AnalogBoard::broadcast(Frames& frames) {
    for (const std::uint32_t half : {0, 1}) {
        Frame& frame = frames.emplace_back(Frame{0x300 | address << 4 | (0xA + half), {}});
        for (std::size_t channel = 3 * half; channel < 3 * half + 3; ++channel) {
            const int word = readings[channel] + 0x8000;
            frame.data.insert(frame.data.end(), {low(word), high(word)});
        }
        if (saturated) {
            frame.data.push_back(1);
        }
    }
}

} // namespace vorn::sim
