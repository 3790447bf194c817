#include "sniffer/EsdMessageSniffer.h"

#include <vorn/os/Clock.h>

#include <cstdio>

namespace vorn::dev {
namespace {

constexpr int kQueueLength = 2047;
constexpr int kTimeoutMs = 20;

/// A card sets this in the length byte of a frame that it could not receive properly.
constexpr int kErrorFlag = 0x20;

} // namespace

EsdMessageSniffer::EsdMessageSniffer()
    : ImplementPidControl(this), ImplementAmplifierControl(this), ImplementEncoders(this) {}

EsdMessageSniffer::~EsdMessageSniffer() { release(); }

bool EsdMessageSniffer::open(os::Searchable& config) {
    const auto wanted = SnifferParameters::read(config);
    return wanted && open(*wanted);
}

bool EsdMessageSniffer::open(const SnifferParameters& wanted) {
    if (handle != nullptr || !openBus(wanted.networkN)) {
        return false;
    }
    parameters = wanted;
    const motion::BoardLayout& layout = parameters.layout;
    {
        const os::Lock lock(mutex);
        states.assign(layout.joints, {});
    }
    layout.initialize<ImplementPidControl>(*this);
    layout.initialize<ImplementAmplifierControl>(*this);
    layout.initialize<ImplementEncoders>(*this);
    stopSource = {};
    if (!start()) {
        release();
        return false;
    }
    return true;
}

bool EsdMessageSniffer::openBus(int net) {
    can::CanHandle opened = nullptr;
    if (can::canOpen(net, 0, kQueueLength, kQueueLength, kTimeoutMs, kTimeoutMs, &opened) != can::CAN_SUCCESS) {
        return false;
    }
    if (can::canSetBaudrate(opened, 0) != can::CAN_SUCCESS) {
        can::canClose(opened);
        return false;
    }
    handle = opened;
    motion::forEachIdentifier(CAN_CLASS_PERIODIC, [this](unsigned id) { can::canIdAdd(handle, id); });
    return true;
}

bool EsdMessageSniffer::close() {
    std::fputs("EsdSniffer::close called\n", stderr);
    return release();
}

bool EsdMessageSniffer::release() {
    stop();
    ImplementPidControl::uninitialize();
    ImplementAmplifierControl::uninitialize();
    ImplementEncoders::uninitialize();
    {
        const os::Lock lock(mutex);
        states.clear();
    }
    if (handle != nullptr && can::canClose(handle) != can::CAN_SUCCESS) {
        return false;
    }
    handle = nullptr;
    return true;
}

void EsdMessageSniffer::run() {
    os::Clock& clock = os::Clock::system();
    std::vector<can::CMSG> messages(kQueueLength);
    while (!isStopping()) {
        const auto start = clock.now();
        int count = kQueueLength;
        if (can::canTake(handle, messages.data(), &count) == can::CAN_SUCCESS) {
            decode(std::span(messages).first(count));
        } else if (parameters.verbose) {
            std::puts("Sniffer: read failed");
        }
        const std::chrono::duration<double> used = clock.now() - start;
        if (used < parameters.polling) {
            clock.sleepUntil(start + parameters.polling, stopSource.get_token());
        } else if (parameters.verbose) {
            std::printf("Sniffer: thread can't poll fast enough (time: %f)\n", used.count());
        }
    }
}

void EsdMessageSniffer::decode(std::span<const can::CMSG> messages) {
    const os::Lock lock(mutex);
    for (const can::CMSG& message : messages) {
        if ((message.len & kErrorFlag) != 0 && parameters.verbose) {
            std::printf("Sniffer: error in message %x len: %d type: %x: %x\n", message.id, message.len, message.data[0],
                        message.lost);
            continue;
        }
        const auto frame = motion::Frame::from(message.id, message.len & ~kErrorFlag, message.data);
        const std::optional<int> firstAxis = parameters.layout.firstAxisOf(frame.sender());
        if (frame.messageClass() == CAN_CLASS_PERIODIC && firstAxis) {
            motion::storeBroadcast(frame, *firstAxis, states);
        }
    }
}

bool EsdMessageSniffer::getAxes(int* count) {
    const os::Lock lock(mutex);
    *count = static_cast<int>(states.size());
    return !states.empty();
}

bool EsdMessageSniffer::recall(motion::AxisField field, int axis, double* value) {
    const os::Lock lock(mutex);
    if (axis < 0 || axis >= std::ssize(states)) {
        return false;
    }
    *value = states[axis].*field;
    return true;
}

bool EsdMessageSniffer::refuse(const char* operation) {
    std::fprintf(stderr, "%s not yet implemented for EsdMotionControl\n", operation);
    return false;
}

} // namespace vorn::dev
