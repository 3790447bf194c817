/*
 * Adapts the access layer to the `ICanBus` interface: result codes become booleans, and message
 * buffers become plain `CMSG` arrays. `open` gets the handle, the other calls use it and `close`
 * gives it up; without a handle they give false. Reads and writes cut the request down to the
 * buffer, pass back the number of frames moved and print unexpected results to stderr.
 */
#include <vorn/dev/EsdCan.h>

#include <vorn/os/Value.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vorn::dev {
namespace {

using can::CAN_SUCCESS;

// Takes the first message's record as the start of an array, so the records of a buffer must lie
// next to each other in order.
can::CMSG* recordsOf(const CanBuffer& buffer) {
    return buffer.size > 0 ? reinterpret_cast<can::CMSG*>(buffer.data[0]->getPointer()) : nullptr;
}

int countWithin(const CanBuffer& buffer, unsigned int wanted) {
    // Compared in 64 bits, so that a large request cannot turn negative: 3000000000 frames wanted
    // of a buffer of 100 gives 100.
    return static_cast<int>(std::min<std::int64_t>(wanted, buffer.size));
}

bool succeeded(const char* call, can::CanResult result) {
    if (result != CAN_SUCCESS) {
        std::fprintf(stderr, "Error: %s returned with code:%.8X\n", call, result);
    }
    return result == CAN_SUCCESS;
}

} // namespace

EsdCan::~EsdCan() { EsdCan::close(); }

bool EsdCan::open(os::Searchable& config) {
    const auto option = [&config](std::string_view key, int fallback, const char* comment) {
        return config.check(key, os::Value(fallback), comment).asInt();
    };
    const int net = option("CanDeviceNum", -1, "numeric identifier of the can device");
    const int txQueue = option("CanTxQueue", 2047, "length of tx buffer");
    const int rxQueue = option("CanRxQueue", 2047, "length of rx buffer");
    const int txTimeout = option("CanTxTimeout", 500, "timeout on transmission [ms]");
    const int rxTimeout = option("CanRxTimeout", 500, "timeout on receive when calling blocking read [ms]");
    // A device that is already open refuses and keeps its handle, since overwriting it would leak
    // the open net. `CanNet` raises the default receive length of 2047 to its own minimum of 4096.
    return handle == nullptr && can::canOpen(net, 0, txQueue, rxQueue, txTimeout, rxTimeout, &handle) == CAN_SUCCESS;
}

// The handle is cleared in the same step, so a second close, such as the destructor's, passes null
// and merely gives false.
bool EsdCan::close() { return can::canClose(std::exchange(handle, nullptr)) == CAN_SUCCESS; }

bool EsdCan::canSetBaudRate(unsigned int rate) { return can::canSetBaudrate(handle, rate) == CAN_SUCCESS; }
bool EsdCan::canGetBaudRate(unsigned int* rate) { return can::canGetBaudrate(handle, rate) == CAN_SUCCESS; }
bool EsdCan::canIdAdd(unsigned int id) { return can::canIdAdd(handle, id) == CAN_SUCCESS; }
bool EsdCan::canIdDelete(unsigned int id) { return can::canIdDelete(handle, id) == CAN_SUCCESS; }

bool EsdCan::canRead(CanBuffer& messages, unsigned int size, unsigned int* read, bool wait) {
    int count = countWithin(messages, size);
    const can::CanResult result = (wait ? can::canRead : can::canTake)(handle, recordsOf(messages), &count);
    *read = count;
    // Running out of time is an ordinary end of a waiting read: it gives true with `*read` at 0,
    // and prints nothing.
    return result == can::CAN_RX_TIMEOUT || succeeded("canRead", result);
}

bool EsdCan::canWrite(const CanBuffer& messages, unsigned int size, unsigned int* sent, bool /*wait*/) {
    int count = countWithin(messages, size);
    const can::CanResult result = can::canWrite(handle, recordsOf(messages), &count);
    *sent = count;
    return succeeded("canWrite", result);
}

} // namespace vorn::dev
