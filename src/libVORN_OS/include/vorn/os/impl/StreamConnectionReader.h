#pragma once

#include <vorn/os/ConnectionReader.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/Route.h>
#include <vorn/os/impl/StringInputStream.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <string>

namespace vorn::os::impl {

/// Reads message after message from a stream, and collects the reply to each. For one thread at a time.
/// Until the first `reset` it is not valid, which is how a port tells its reader that no more data will come.
class StreamConnectionReader : public ConnectionReader {
public:
    StreamConnectionReader() { reply.copyExternalBlocks(); }
    StreamConnectionReader(const StreamConnectionReader&) = delete;
    StreamConnectionReader& operator=(const StreamConnectionReader&) = delete;

    /// Starts a message of `size` bytes on a stream. The reply goes to the connection; null when there can be none.
    void reset(InputStream& newInput, TwoWayStream* newConnection, const Route& newRoute, std::size_t size,
               bool textMode);

    bool expectBlock(void* data, std::ptrdiff_t length) override;
    /// Reads a line. A text message, all its lines together, that goes past its bound drops the connection.
    ConstString expectText(int terminator = '\n') override;
    int expectInt() override;
    double expectDouble() override;

    bool expectBlock(Bytes block) { return expectBlock(block.data(), std::ssize(block)); }
    /// Reads `length` bytes, and gives those before the first NUL.
    std::string expectString(int length);
    std::string expectLine() { return expectText('\n'); }

    /// The reply writer, emptied. It copies all it is given, since the reply leaves after its author has returned.
    ConnectionWriter* getWriter() override;
    /// Sends the reply, if one was written, with `trailer` behind it in the same write. Gives whether there was one.
    bool flushWriter(std::string_view trailer = {});
    /// The current message gets no reply.
    void suppressReply() { connection = nullptr; }

    void setReference(Portable* object) { reference = object; }
    Portable* getReference() const override { return reference; }

    bool isTextMode() const override { return textConnection && input != &converted; }
    bool convertTextMode() override;
    std::size_t getSize() const override { return remaining; }
    Contact getRemoteContact() const override;
    Contact getLocalContact() const override;
    bool isValid() const override { return input != nullptr; }
    bool isActive() const override { return input != nullptr && input->isOk(); }
    bool isError() const override { return failed || input == nullptr || !input->isOk(); }

private:
    void consume(std::size_t count);
    /// The peer, as a log line names it.
    std::string describePeer() const;

    InputStream* input = nullptr;
    TwoWayStream* connection = nullptr;
    /// The connection, also when no reply goes back on it.
    const TwoWayStream* origin = nullptr;
    Route route;
    std::size_t remaining = 0;
    /// What the current message's text lines have taken of their bound.
    std::size_t textTaken = 0;
    bool textConnection = false;
    bool failed = false;
    Portable* reference = nullptr;

    /// The binary image that stands in for a text message after `convertTextMode`.
    StringInputStream converted;
    BufferedConnectionWriter reply;
};

} // namespace vorn::os::impl
