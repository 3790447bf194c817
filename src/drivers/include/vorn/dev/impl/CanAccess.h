#pragma once

#include <cstdint>

/// The CAN access layer: how frames get in and out of this machine.
///
/// Net N is the SocketCAN interface "canN". When the variable VORN_CAN_DIR is set it is instead the Unix SOCK_SEQPACKET
/// socket "$VORN_CAN_DIR/canN", which carries one `struct can_frame` per packet. Only standard data frames are
/// delivered. Any thread may use an open handle, except while it is being closed.
namespace vorn::dev::can {

/// One frame.
struct CMSG {
    std::int32_t id;
    std::uint8_t len;
    /// How many frames were lost to a full receive queue before this one, up to 255.
    std::uint8_t lost;
    std::uint8_t reserved[2];
    std::uint8_t data[8];
};
static_assert(sizeof(CMSG) == 16);

/// A failure of the operating system is reported as its `errno` value.
enum CanResult : std::uint32_t {
    CAN_SUCCESS = 0,
    CAN_RX_TIMEOUT = 0xE0000001,
    CAN_TX_TIMEOUT = 0xE0000002,
    CAN_INVALID_HANDLE = 0xE0000003,
    CAN_INVALID_ID = 0xE0000004,
};

class CanNet;
/// Null when it is not open.
using CanHandle = CanNet*;

/// Opens a net with an empty receive filter. The receive queue holds at least `rxQueue` frames, and drops the oldest
/// when it is full; the transmit queue belongs to the interface. Time-outs are in milliseconds. No flags are defined.
CanResult canOpen(int net, unsigned int flags, int txQueue, int rxQueue, int txTimeout, int rxTimeout,
                  CanHandle* handle);
CanResult canClose(CanHandle handle);

/// The bit rate belongs to the interface, so the code is only remembered. Code 0 stands for 1 Mbit/s.
CanResult canSetBaudrate(CanHandle handle, unsigned int rate);
CanResult canGetBaudrate(CanHandle handle, unsigned int* rate);

/// Frames with this identifier are queued from now on.
CanResult canIdAdd(CanHandle handle, unsigned int id);
CanResult canIdDelete(CanHandle handle, unsigned int id);

// `count` says how many frames there are, or is room for, and comes back as the number that was moved.

/// Takes the frames that have arrived, possibly none.
CanResult canTake(CanHandle handle, CMSG* frames, int* count);
/// As `canTake`, but waits for the first frame up to the receive time-out.
CanResult canRead(CanHandle handle, CMSG* frames, int* count);
/// Waits out a full transmit queue up to the transmit time-out. A length above 8 is sent as 8.
CanResult canWrite(CanHandle handle, const CMSG* frames, int* count);

} // namespace vorn::dev::can
