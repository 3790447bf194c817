#pragma once

#include "CanSocket.h"

#include <vorn/os/Thread.h>

#include <linux/can.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>

namespace vorn::dev::can {

/// One open net. Any thread may call it.
///
/// Its own thread filters and queues frames as they arrive, as a CAN card would. Left in the socket, a few dozen
/// milliseconds of other boards' broadcasts would crowd out the replies that a sleeping caller is waiting for.
class CanNet : private os::Thread {
public:
    using Timeout = std::chrono::milliseconds;

    CanNet(int rxQueue, Timeout txTimeout, Timeout rxTimeout);
    ~CanNet() override;

    CanResult open(int net);
    CanResult setFilter(unsigned int id, bool passes);
    CanResult read(std::span<CMSG> room, bool wait, int& count);
    CanResult write(std::span<const CMSG> frames, int& count);

    std::atomic<unsigned int> rate = 0;

private:
    void run() override;
    void onStop() override;

    // With the mutex held.
    void drainSocket();
    void enqueue(const can_frame& frame);

    CanResult writeOne(const CMSG& frame, std::chrono::steady_clock::time_point deadline);

    const std::size_t capacity;
    const Timeout txTimeout;
    const Timeout rxTimeout;
    Descriptor socket;
    Descriptor stopEvent;

    std::mutex mutex;
    std::condition_variable changed;
    std::bitset<CAN_SFF_MASK + 1> filter;
    std::deque<CMSG> queue;
    /// Why nothing more will arrive.
    CanResult failure = CAN_SUCCESS;
};

} // namespace vorn::dev::can
