/*
 * Turns the plain function calls of the access layer into calls on a `CanNet`, whose raw pointer
 * is the handle. `canOpen` hands the object to its caller and `canClose` destroys it, so a handle
 * is closed once and not used afterwards. The calls that move frames go through `claim` before
 * they look at the handle, so their count is reset even when the handle is null.
 */
#include <vorn/dev/impl/CanAccess.h>

#include "CanNet.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vorn::dev::can {
namespace {

/// The frames that a call is given. Its count starts again from none.
template <typename Frame>
std::span<Frame> claim(Frame* frames, int* count) {
    // A count of 5 gives a span of five frames and leaves `*count` at 0. A count of -3 gives an
    // empty span, where a bare cast to `size_t` would make it enormous.
    return {frames, static_cast<std::size_t>(std::max(std::exchange(*count, 0), 0))};
}

} // namespace

CanResult canOpen(int net, unsigned int /*flags*/, int /*txQueue*/, int rxQueue, int txTimeout, int rxTimeout,
                  CanHandle* handle) {
    auto opened = std::make_unique<CanNet>(rxQueue, CanNet::Timeout(txTimeout), CanNet::Timeout(rxTimeout));
    // The `unique_ptr` owns the net until `release`, so a failed open destroys it and the caller
    // gets a null handle.
    const CanResult result = opened->open(net);
    *handle = result == CAN_SUCCESS ? opened.release() : nullptr;
    return result;
}

CanResult canClose(CanHandle handle) {
    const std::unique_ptr<CanNet> closing(handle);
    return closing ? CAN_SUCCESS : CAN_INVALID_HANDLE;
}

CanResult canSetBaudrate(CanHandle handle, unsigned int rate) {
    if (handle == nullptr) {
        return CAN_INVALID_HANDLE;
    }
    handle->rate = rate;
    return CAN_SUCCESS;
}

CanResult canGetBaudrate(CanHandle handle, unsigned int* rate) {
    if (handle == nullptr) {
        return CAN_INVALID_HANDLE;
    }
    *rate = handle->rate;
    return CAN_SUCCESS;
}

CanResult canIdAdd(CanHandle handle, unsigned int id) {
    return handle != nullptr ? handle->setFilter(id, true) : CAN_INVALID_HANDLE;
}

CanResult canIdDelete(CanHandle handle, unsigned int id) {
    return handle != nullptr ? handle->setFilter(id, false) : CAN_INVALID_HANDLE;
}

CanResult canTake(CanHandle handle, CMSG* frames, int* count) {
    const auto room = claim(frames, count);
    return handle != nullptr ? handle->read(room, false, *count) : CAN_INVALID_HANDLE;
}

CanResult canRead(CanHandle handle, CMSG* frames, int* count) {
    const auto room = claim(frames, count);
    return handle != nullptr ? handle->read(room, true, *count) : CAN_INVALID_HANDLE;
}

CanResult canWrite(CanHandle handle, const CMSG* frames, int* count) {
    const auto given = claim(frames, count);
    return handle != nullptr ? handle->write(given, *count) : CAN_INVALID_HANDLE;
}

} // namespace vorn::dev::can
