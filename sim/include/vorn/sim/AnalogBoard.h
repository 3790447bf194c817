#pragma once

#include <vorn/sim/Board.h>

#include <array>

namespace vorn::sim {

/// A sensor board that streams six 16-bit channels. Of the class 2 commands it knows `0x07 0` (start), `0x07` with
/// anything else (stop), `0x08 period` (in milliseconds) and `0x18 channel` (tell the full scale).
class AnalogBoard : public Board {
public:
    explicit AnalogBoard(int address) : address(address) {}

    void receive(const Frame& frame, Frames& replies) override;
    std::chrono::microseconds period() const override { return std::chrono::milliseconds(streaming ? periodMs : 0); }
    void broadcast(Frames& frames) override;

    bool streaming = false;
    int periodMs = 10;
    /// From -32768, which is minus the full scale, to 32767.
    std::array<int, 6> readings{};
    std::array<int, 6> fullScales{1024, 1024, 2048, 32, 32, 16};
    bool saturated = false;

private:
    std::uint32_t address;
};

} // namespace vorn::sim
