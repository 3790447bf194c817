#pragma once

#include <vorn/sim/FlashBoard.h>

#include <array>
#include <map>
#include <optional>
#include <set>

namespace vorn::sim {

/// A six-channel force/torque board, whose readings follow its offsets. It serves calibration while it is running.
class FortelBoard : public FlashBoard {
public:
    static constexpr int kType = 6;
    /// How much a raw reading rises with each step of its offset.
    static constexpr int kCountsPerStep = 100;

    using Channels = std::array<std::uint16_t, 6>;

    /// What the EEPROM can keep. Matrix elements and biases are signed, in two's complement.
    struct Calibration {
        std::string serial = "SN001";
        Channels offsets{512, 512, 512, 512, 512, 512};
        std::array<Channels, 6> matrix{
            {{0x7FFF}, {0, 0x7FFF}, {0, 0, 0x7FFF}, {0, 0, 0, 0x7FFF}, {0, 0, 0, 0, 0x7FFF}, {0, 0, 0, 0, 0, 0x7FFF}}};
        std::uint8_t gain = 1;
        Channels biases{};
        Channels fullScales{1500, 1500, 2000, 35, 35, 25};

        bool operator==(const Calibration& other) const = default;
    };

    explicit FortelBoard(int address) : FlashBoard(address, kType) {}

    void receive(const Frame& frame, Frames& replies) override;

    /// 0x8000 is the midpoint.
    std::uint16_t rawValue(int channel) const;
    std::uint16_t calibratedValue(int channel) const;

    Calibration calibration;
    /// It counts as saved while this equals `calibration`.
    Calibration eeprom;
    Channels currentBiases{};
    /// The offsets at which the raw readings are at their midpoint.
    std::array<int, 6> balance{500, 520, 480, 540, 470, 512};
    bool calibrationOpened = false;
    /// A matrix element, row * 6 + column, that keeps its value whatever it is sent.
    std::optional<int> lockedElement;
    /// Commands that it hears and neither obeys nor answers, as an older firmware would.
    std::set<std::uint8_t> unanswered;
    /// Commands that it answers only so many more times, and then as `unanswered`.
    std::map<std::uint8_t, int> answersLeft;
    /// How many requests of each command it has heard.
    std::map<std::uint8_t, int> heard;
    /// How many matrix elements the board has been asked for.
    int elementReads = 0;
    /// How many offsets it has been sent.
    int offsetWrites = 0;

private:
    using Bytes = std::vector<std::uint8_t>;

    void obey(const Bytes& request);
    /// What follows the repeated request in the reply; nothing for a command that does not read.
    std::optional<Bytes> answer(const Bytes& request) const;
    /// Through the matrix, without the current bias, around 0.
    int force(int channel) const;
};

} // namespace vorn::sim
