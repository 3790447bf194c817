#pragma once

#include <vorn/sim/Board.h>

#include <array>
#include <map>
#include <string_view>

namespace vorn::sim {

/// A motor board running its firmware: it obeys and answers commands, and broadcasts what its masks ask for.
/// Its motors are ideal. They move only while PID and amplifier are both on, and stop at their limits.
class MotorBoard : public Board {
public:
    /// In the board's own units.
    struct Axis {
        bool pidOn = false;
        bool amplifierOn = false;
        int mode = 0;
        unsigned broadcastMask = 0;
        int velocityShift = 0;
        /// The data of the last command of each code that only stores a setting.
        std::map<int, std::vector<std::uint8_t>> settings;

        double position = 0;
        double target = 0;
        /// Encoder units per millisecond. A position move without a speed arrives at once.
        double speed = 0;

        // Broadcast as they are, for a test to set.
        int pidOutput = 0;
        int faults = 0;
        int current = 0;
        int positionError = 0;
        int measuredSpeed = 0;
        int measuredAcceleration = 0;
    };

    explicit MotorBoard(int address, std::chrono::milliseconds cycle = std::chrono::milliseconds(5))
        : address(address), cycle(cycle) {}

    void receive(const Frame& frame, Frames& replies) override;
    std::chrono::microseconds period() const override { return cycle; }
    void broadcast(Frames& frames) override;

    /// The frames in which the board prints a text, as its text number 0 to 3.
    Frames textFrames(std::string_view text, int number = 0) const;

    std::array<Axis, 2> axes;
    int canStatus = 0;
    int boardStatus = 0;

private:
    Frame broadcastFrame(int type) const;

    int address;
    std::chrono::milliseconds cycle;
};

} // namespace vorn::sim
