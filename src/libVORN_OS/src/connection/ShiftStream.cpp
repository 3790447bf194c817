#include <vorn/os/impl/ShiftStream.h>

#include <vorn/os/Lock.h>

#include <utility>

namespace vorn::os::impl {

void ShiftStream::takeStream(std::unique_ptr<TwoWayStream> next) {
    // Closing may wait for the peer, so the stream stays within reach of `interrupt` meanwhile.
    current->close();
    exchange(std::move(next));
}

std::unique_ptr<TwoWayStream> ShiftStream::giveStream() { return exchange(nullptr); }

std::unique_ptr<TwoWayStream> ShiftStream::exchange(std::unique_ptr<TwoWayStream> next) {
    const Lock lock(exchangeMutex);
    stream.swap(next);
    current = stream != nullptr ? stream.get() : &nothing;
    if (interrupted) {
        current->getInputStream().interrupt();
    }
    return next;
}

TwoWayStream::Heard ShiftStream::getHeard() const {
    const Lock lock(exchangeMutex);
    return current->getHeard();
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
