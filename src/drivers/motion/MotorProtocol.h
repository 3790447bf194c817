#pragma once

#include <cstdint>

/// The numbers of the motor boards' protocol. A board serves two axes; board b has axes 2b and 2b + 1.
namespace vorn::dev::motion {

constexpr int kMaxBoards = 16;
constexpr int kAxesPerBoard = 2;
constexpr int kMaxAxes = kMaxBoards * kAxesPerBoard;
/// The last axis that can be commanded on its own.
constexpr int kLastSingleAxis = 30;

constexpr int kMaxAddress = 15;
/// Set in a configured address to say that the board is not fitted.
constexpr int kAbsentBoard = 0x80;
/// Added to a command code to mean the board's second axis.
constexpr std::uint8_t kSecondAxis = 0x80;

/// The first byte of a command, and of its reply. Values have 16 bits unless noted, and positions are encoder units.
enum CommandCode : std::uint8_t {
    ENABLE_PID = 1,
    DISABLE_PID = 2,
    CALIBRATE = 4, ///< One value, or a type byte and three values.
    ENABLE_AMP = 5,
    DISABLE_AMP = 6,
    GET_CONTROL_MODE = 7,
    GET_MOTION_DONE = 8,  ///< 0 while the axis moves.
    SET_CONTROL_MODE = 9, ///< A `BoardMode` byte.
    DEBUG_10 = 10,
    DEBUG_11 = 11,
    GET_REFERENCE = 22,    ///< 32 bits.
    SET_ACCELERATION = 25, ///< Per ms².
    GET_ACCELERATION = 26,
    POSITION_MOVE = 27, ///< A 32-bit target, and a speed per 100 ms.
    VELOCITY_MOVE = 28, ///< A speed per ms and an acceleration per ms², both shifted left by the velocity shift.
    SET_ENCODER = 29,   ///< 32 bits.
    SET_KP = 30,
    GET_KP = 31,
    SET_KD = 32,
    GET_KD = 33,
    SET_KI = 34,
    GET_KI = 35,
    SET_MAX_INT = 36,
    GET_MAX_INT = 37,
    SET_OFFSET = 38, ///< In open loop this is the output.
    GET_OFFSET = 39,
    SET_SCALE = 40,
    GET_SCALE = 41,
    SET_MAX_OUTPUT = 42,
    GET_MAX_OUTPUT = 43,
    SET_REF_TORQUE = 44, ///< 32 bits, although it is read back in 16.
    GET_REF_TORQUE = 45,
    SET_REFERENCE = 62, ///< 32 bits, as are the limits, the current and the mask.
    SET_MIN_POSITION = 64,
    GET_MIN_POSITION = 65,
    SET_MAX_POSITION = 66,
    GET_MAX_POSITION = 67,
    SET_MAX_CURRENT = 72,
    SET_BROADCAST_MASK = 73, ///< Bit t - 1 turns on the `BroadcastType` t.
    SET_VELOCITY_SHIFT = 74,
    SET_TORQUE_GAINS = 78, ///< kp, ki, kd, and a byte of scale.
    GET_TORQUE_GAINS = 79,
    SET_TORQUE_LIMITS = 80, ///< Offset, output limit, integral limit, and a zero byte.
    GET_TORQUE_LIMITS = 81,
};

/// How long the reply to a request has to be to hold its fields.
constexpr int replyLength(CommandCode code) {
    switch (code) {
    case GET_REFERENCE:
    case GET_MIN_POSITION:
    case GET_MAX_POSITION: return 5;
    case GET_TORQUE_GAINS: return 8;
    case GET_TORQUE_LIMITS: return 7;
    default: return 3;
    }
}

enum BoardMode : std::uint8_t {
    IDLE_MODE = 0,
    POSITION_MODE = 1,
    VELOCITY_MODE = 2,
    TORQUE_MODE = 3,
    FIRST_CALIBRATION_MODE = 16,
    OPEN_LOOP_MODE = 80,
};

/// What a board sends unasked. Each field comes twice in a row, the first axis's before the second's.
enum BroadcastType : int {
    POSITION_BROADCAST = 1, ///< 32-bit position.
    PID_BROADCAST = 2,      ///< PID output.
    FAULT_BROADCAST = 3,    ///< Fault word; then bytes: CAN status, board status, new send and receive errors.
    CURRENT_BROADCAST = 4,  ///< Current; position error.
    OVERFLOW_BROADCAST = 5, ///< No data: the board has lost frames.
    TEXT_BROADCAST = 6,     ///< A fragment of text.
    SPEED_BROADCAST = 7,    ///< Speed; acceleration.
};

} // namespace vorn::dev::motion
