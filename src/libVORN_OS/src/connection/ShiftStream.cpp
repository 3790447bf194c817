#include <vorn/os/impl/ShiftStream.h>

#include <vorn/os/Lock.h>

#include <utility>

namespace vorn::os::impl {
namespace {

/// What two streams of one connection heard, the one after the other.
TwoWayStream::Heard joined(const TwoWayStream::Heard& first, const TwoWayStream::Heard& then) {
    return {first.bytes + then.bytes, then.last ? then.last : first.last};
}

} // namespace

void ShiftStream::takeStream(std::unique_ptr<TwoWayStream> next) {
    // Closing may wait for the peer, so the stream stays within reach of `interrupt` meanwhile.
    current->close();
    exchange(std::move(next));
}

std::unique_ptr<TwoWayStream> ShiftStream::giveStream() { return exchange(nullptr); }

std::unique_ptr<TwoWayStream> ShiftStream::exchange(std::unique_ptr<TwoWayStream> next) {
    const Lock lock(exchangeMutex);
    earlier = joined(earlier, current->getHeard());
    stream.swap(next);
    current = stream != nullptr ? stream.get() : &nothing;
    if (interrupted) {
        current->getInputStream().interrupt();
    }
    return next;
}

TwoWayStream::Heard ShiftStream::getHeard() const {
    const Lock lock(exchangeMutex);
    return joined(earlier, current->getHeard());
}

void ShiftStream::interrupt(std::string_view lastWords) {
    const Lock lock(exchangeMutex);
    if (!lastWords.empty()) {
        current->getOutputStream().offer(lastWords);
    }
    interrupted = true;
    current->getInputStream().interrupt();
}

} // namespace vorn::os::impl
