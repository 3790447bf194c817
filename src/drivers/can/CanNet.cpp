/*
 * Moves frames between a net's socket and its callers. The net's thread sleeps in `poll`, then
 * `drainSocket` puts the frames that pass the filter into a bounded queue, from which `read` takes
 * them; `read` and `setFilter` also drain the socket themselves. The mutex guards the filter, the
 * queue and the failure, while `write` goes straight to the socket without it. `open` has to
 * succeed before the other calls, since it makes the socket and starts the thread.
 */
#include "CanNet.h"

#include <vorn/os/Clock.h>
#include <vorn/os/Lock.h>

#include <ace/OS_NS_poll.h>
#include <ace/OS_NS_sys_socket.h>

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::dev::can {
namespace {

using namespace std::chrono_literals;

/// Half a second of a saturated bus. Memory is cheap, and a lost reply is not.
constexpr int kMinimumQueue = 4096;

/// Nothing signals that an interface's queue has room again. This is the time of about two frames at 1 Mbit/s.
constexpr auto kTransmitRetryPause = 250us;

} // namespace

CanNet::CanNet(int rxQueue, Timeout txTimeout, Timeout rxTimeout)
    : capacity(std::max(rxQueue, kMinimumQueue)), txTimeout(txTimeout), rxTimeout(rxTimeout) {}

// Stopping has to happen here: by the time the base destructor runs, the overrides and the members
// that `run` uses are gone.
CanNet::~CanNet() { stop(); }

CanResult CanNet::open(int net) {
    if (const CanResult result = connectToNet(net, socket); result != CAN_SUCCESS) {
        return result;
    }
    if (!stopEvent.reset(eventfd(0, EFD_CLOEXEC))) {
        return systemError();
    }
    return start() ? CAN_SUCCESS : CanResult{EAGAIN};
}

void CanNet::run() {
    while (!isStopping()) {
        pollfd watched[] = {{socket.get(), POLLIN, 0}, {stopEvent.get(), POLLIN, 0}};
        ACE_OS::poll(watched, std::size(watched));
        const os::Lock lock(mutex);
        drainSocket();
        // A closed socket stays ready, so another round would make `poll` return at once and the
        // loop spin.
        if (failure != CAN_SUCCESS) {
            return;
        }
    }
}

// Nothing reads the event back, so it stays signalled, and `poll` returns even if the stop came
// just before it.
void CanNet::onStop() { eventfd_write(stopEvent.get(), 1); }

void CanNet::drainSocket() {
    // Bounded, so that a flood cannot keep the mutex for ever.
    for (std::size_t i = 0; i < capacity && failure == CAN_SUCCESS; ++i) {
        can_frame frame{};
        // `MSG_TRUNC` makes `recv` give the packet's full length, so one longer than a `can_frame`
        // fails the size test below. Packets of any other non-zero size are dropped.
        const ssize_t size = ACE_OS::recv(socket.get(), reinterpret_cast<char*>(&frame), sizeof frame, MSG_TRUNC);
        if (size == sizeof frame) {
            enqueue(frame);
        } else if (size == 0) {
            failure = CanResult{ENOTCONN};
        } else if (size < 0 && errno == EAGAIN) {
            break;
        } else if (size < 0 && errno != EINTR) {
            failure = systemError();
        }
    }
    // A failure wakes the waiting readers too, so that they do not sit out their time-out.
    if (!queue.empty() || failure != CAN_SUCCESS) {
        changed.notify_all();
    }
}

void CanNet::enqueue(const can_frame& frame) {
    // The flags of extended, remote and error frames lie above the standard identifier's bits.
    if (frame.can_id > CAN_SFF_MASK || !filter[frame.can_id]) {
        return;
    }
    if (queue.size() == capacity) {
        // The loss count moves on to the new oldest frame: if the dropped one carried 2, the next
        // gets 3, up to 255. There is a next one because the capacity is at least 4096.
        const int lost = queue.front().lost + 1;
        queue.pop_front();
        queue.front().lost = std::min(lost, UINT8_MAX);
    }
    CMSG& record = queue.emplace_back();
    record.id = static_cast<std::int32_t>(frame.can_id);
    record.len = std::min<std::uint8_t>(frame.can_dlc, CAN_MAX_DLEN);
    std::memcpy(record.data, frame.data, record.len);
}

CanResult CanNet::setFilter(unsigned int id, bool passes) {
    if (id > CAN_SFF_MASK) {
        return CAN_INVALID_ID;
    }
    const os::Lock lock(mutex);
    drainSocket(); // What has already arrived is judged by the old filter.
    filter[id] = passes;
    return CAN_SUCCESS;
}

CanResult CanNet::read(std::span<CMSG> room, bool wait, int& count) {
    os::WaitLock lock(mutex);
    drainSocket(); // The thread may be behind.
    if (wait && !room.empty()) {
        changed.wait_for(lock, rxTimeout, [this] { return !queue.empty() || failure != CAN_SUCCESS; });
    }
    count = static_cast<int>(std::min(room.size(), queue.size()));
    std::copy_n(queue.begin(), count, room.begin());
    queue.erase(queue.begin(), queue.begin() + count);
    if (count > 0) {
        return CAN_SUCCESS;
    }
    // Queued frames are handed out before a failure is reported. Without `wait`, an empty queue on
    // a working net is a success with a count of 0.
    return failure == CAN_SUCCESS && wait ? CAN_RX_TIMEOUT : failure;
}

CanResult CanNet::write(std::span<const CMSG> frames, int& count) {
    // One deadline covers the whole batch, not each frame. After a time-out, `count` tells how
    // many frames went out before it.
    const auto deadline = os::Clock::system().now() + txTimeout;
    count = 0;
    for (const CMSG& frame : frames) {
        if (const CanResult result = writeOne(frame, deadline); result != CAN_SUCCESS) {
            return result;
        }
        ++count;
    }
    return CAN_SUCCESS;
}

CanResult CanNet::writeOne(const CMSG& frame, std::chrono::steady_clock::time_point deadline) {
    can_frame packet{};
    packet.can_id = static_cast<canid_t>(frame.id);
    // A negative identifier is refused here as well: -1 becomes 0xFFFFFFFF, far above 0x7FF.
    if (packet.can_id > CAN_SFF_MASK) {
        return CAN_INVALID_ID;
    }
    packet.can_dlc = std::min<std::uint8_t>(frame.len, CAN_MAX_DLEN);
    std::memcpy(packet.data, frame.data, packet.can_dlc);

    os::Clock& clock = os::Clock::system();
    while (ACE_OS::send(socket.get(), reinterpret_cast<const char*>(&packet), sizeof packet, MSG_NOSIGNAL) < 0) {
        if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) {
            return systemError();
        }
        // Tested only after a failed send, so a frame gets at least one try even when earlier ones
        // used up the time.
        if (clock.now() >= deadline) {
            return CAN_TX_TIMEOUT;
        }
        clock.sleepFor(kTransmitRetryPause);
    }
    return CAN_SUCCESS;
}

} // namespace vorn::dev::can
