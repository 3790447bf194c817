#pragma once

#include <vorn/os/PortReader.h>
#include <vorn/os/PortWriter.h>
#include <vorn/os/impl/Logger.h>

#include <memory>
#include <string>
#include <utility>

namespace vorn::os::impl {

/// One outgoing message. The fan-out and every output that has yet to send it hold a shared pointer to it, so it
/// completes exactly once, however they end: when the last of them lets go. That must happen outside any lock.
class PortCorePacket {
public:
    PortCorePacket(PortWriter& content, PortReader* replyReader, PortWriter* callback, std::string envelope)
        : content(content),
          replyReader(replyReader),
          envelope(std::move(envelope)),
          callback(callback != nullptr ? *callback : content) {}

    /// A message that the port made itself.
    PortCorePacket(std::unique_ptr<PortWriter> message, std::string envelope)
        : PortCorePacket(*message, nullptr, nullptr, std::move(envelope)) {
        ownContent = std::move(message);
    }

    ~PortCorePacket() {
        VORN_DEBUG(Logger::get(), "Sending an onCompletion message");
        callback.onWriteComplete();
    }

    PortWriter& content;
    /// Null when no reply is wanted.
    PortReader* const replyReader;
    const std::string envelope;

private:
    PortWriter& callback;
    std::unique_ptr<PortWriter> ownContent;
};

} // namespace vorn::os::impl
