#pragma once

#include <cstddef>
#include <cstdint>

/// The boards' commands. A command is the first byte of a frame, and of the reply to it.
namespace vorn::wendle {

/// On the bootloader class. Addresses travel least significant byte first.
enum BootloaderCommand : std::uint8_t {
    START_CMD = 0x00,
    /// The length and address of the block that the next `DATA_CMD` frames carry.
    ADDRESS_CMD = 0x01,
    END_CMD = 0x02,
    DATA_CMD = 0x03,
    /// Leaves the bootloader for the firmware.
    STOP_CMD = 0x04,
    GET_ADDITIONAL_INFO_CMD = 0x0C,
    SET_ADDITIONAL_INFO_CMD = 0x0D,
    /// Asks every board to say what it is.
    BROADCAST_CMD = 0xFF,
};

/// On the class that the board's running firmware listens to.
constexpr std::uint8_t SET_BOARD_ADDRESS_CMD = 0x32;

/// On the sensor class. Values are 16 bits wide and travel most significant byte first.
enum FortelCommand : std::uint8_t {
    SET_MATRIX_ELEMENT_CMD = 0x03,
    SET_OFFSET_CMD = 0x04,
    OPEN_CALIBRATION_CMD = 0x07,
    SAVE_TO_EEPROM_CMD = 0x09,
    GET_MATRIX_ELEMENT_CMD = 0x0A,
    GET_OFFSET_CMD = 0x0B,
    GET_CHANNEL_VALUE_CMD = 0x0C,
    SET_MATRIX_GAIN_CMD = 0x11,
    GET_MATRIX_GAIN_CMD = 0x12,
    CALIBRATION_BIAS_CMD = 0x13,
    GET_CALIBRATION_BIAS_CMD = 0x14,
    CURRENT_BIAS_CMD = 0x15,
    GET_CURRENT_BIAS_CMD = 0x16,
    SET_FULL_SCALE_CMD = 0x17,
    GET_FULL_SCALE_CMD = 0x18,
    SET_SERIAL_CMD = 0x19,
    GET_SERIAL_CMD = 0x1A,
    GET_EEPROM_SAVED_CMD = 0x1B,
};

/// The second byte of the two bias commands.
enum BiasAction : std::uint8_t { BIAS_RESET = 0, BIAS_FROM_READING = 1, BIAS_TO_VALUE = 2 };

constexpr std::size_t kBytesPerDataFrame = 6;

/// The upper half of the S3 addresses that an S-record board's address frame flags. The board is told only that flag
/// and the lower half of an address, so it writes a record of any other upper half as if it were 0.
constexpr std::uint32_t kSrecFlaggedPage = 0x0020;

/// Where an S-record board writes the first byte of an S3 record at `address`; the others follow it.
constexpr std::uint32_t srecBoardAddress(std::uint32_t address) {
    return (address >> 16 == kSrecFlaggedPage ? kSrecFlaggedPage << 16 : 0) | (address & 0xFFFF);
}

/// In characters. The text travels in numbered parts.
constexpr std::size_t kAdditionalInfoLength = 32;
constexpr std::size_t kAdditionalInfoPartLength = 4;
constexpr std::size_t kAdditionalInfoParts = kAdditionalInfoLength / kAdditionalInfoPartLength;

constexpr std::size_t kSerialLength = 7;
constexpr int kFortelChannels = 6;
constexpr int kMaxFortelOffset = 1023;

/// Byte 0 is the least significant.
constexpr std::uint8_t byteOf(std::uint32_t value, int index = 0) {
    return static_cast<std::uint8_t>(value >> (8 * index));
}

} // namespace vorn::wendle
