#pragma once

namespace vorn::dev {

// The boards read an identifier as three fields: class (bits 10-8), source (bits 7-4) and destination (bits 3-0).

enum CanClass : int {
    CAN_CLASS_MOTOR = 0,
    CAN_CLASS_PERIODIC = 1,
    CAN_CLASS_SENSOR = 2,
    CAN_CLASS_ANALOG = 3,
    CAN_CLASS_BOOTLOADER = 7,
};

constexpr int kCanComputerAddress = 0;
/// As a destination: every board.
constexpr int kCanBroadcastAddress = 15;

constexpr unsigned int canIdentifier(int messageClass, int source, int destination) {
    return static_cast<unsigned int>((messageClass & 0x7) << 8 | (source & 0xF) << 4 | (destination & 0xF));
}

constexpr int canClassOf(unsigned int id) { return static_cast<int>(id >> 8 & 0x7); }
constexpr int canSourceOf(unsigned int id) { return static_cast<int>(id >> 4 & 0xF); }
constexpr int canDestinationOf(unsigned int id) { return static_cast<int>(id & 0xF); }

} // namespace vorn::dev
