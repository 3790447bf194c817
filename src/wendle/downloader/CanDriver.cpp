#include "CanDriver.h"

#include <algorithm>
#include <utility>

namespace vorn::wendle {
namespace {

using namespace std::chrono_literals;

struct IdRange {
    unsigned int first;
    unsigned int last;
};

constexpr IdRange kReceiveFilter[] = {{0x6A4, 0x7FE}, {0x200, 0x2FE}};
constexpr unsigned int kOneMegabit = 0;

// The pause after an empty poll grows, so that a prompt reply is seen promptly and a long wait costs little.
// The longest, 0.2 ms, is one that nothing on the bus can tell from none.
constexpr os::Clock::Duration kShortestPause = 5us;
constexpr os::Clock::Duration kLongestPause = 200us;

} // namespace

int CanDriver::open(os::Searchable& options) {
    if (!device.open(options)) {
        return -1;
    }
    bus = device.view<dev::ICanBus>();
    factory = device.view<dev::ICanBufferFactory>();
    if (bus == nullptr || factory == nullptr) {
        return -1;
    }
    for (const IdRange& range : kReceiveFilter) {
        for (unsigned int id = range.first; id <= range.last; ++id) {
            bus->canIdAdd(id);
        }
    }
    bus->canSetBaudRate(kOneMegabit);
    arrivals.emplace(*factory, kMaxFrames);
    return 0;
}

int CanDriver::send(const dev::CanBuffer& buffer, int count) {
    unsigned int sent = 0;
    return bus->canWrite(buffer, count, &sent) ? static_cast<int>(sent) : 0;
}

int CanDriver::receive(dev::CanBuffer& buffer, int count, os::Clock::Duration timeout, const FrameTest& wanted) {
    if (count > kMaxFrames) {
        return 0;
    }
    int collected = 0;
    int inRead = 0;
    const auto take = [&](const dev::CanMessage& frame) {
        ++inRead;
        if (collected < count && (!wanted || wanted(frame))) {
            buffer[collected++] = frame;
        }
    };
    // Asking for no frames empties the queue, however long it is.
    const auto isDone = [&] { return count > 0 ? collected == count : std::exchange(inRead, 0) < kMaxFrames; };
    return listen(timeout, take, isDone) ? collected : 0;
}

bool CanDriver::listen(os::Clock::Duration timeout, const FrameSink& heard, const std::function<bool()>& isDone) {
    const auto deadline = clock.now() + timeout;
    auto pause = kShortestPause;
    for (;;) {
        // Looked at before the read, so that a process that was held up still sees what arrived in time.
        const bool isLate = clock.now() > deadline;
        unsigned int arrived = 0;
        if (!bus->canRead(*arrivals, kMaxFrames, &arrived)) {
            return false;
        }
        for (int i = 0; i < static_cast<int>(arrived); ++i) {
            heard((*arrivals)[i]);
        }
        if (isDone() || isLate) {
            return true;
        }
        if (arrived == 0) {
            clock.sleepFor(pause);
            pause = std::min(2 * pause, kLongestPause);
        }
    }
}

} // namespace vorn::wendle
