#pragma once

#include <vorn/os/Portable.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>

namespace vorn::os::impl {

/// Stands between a message and its reader, and keeps a binary copy of what is read and of the reply. After `fini` it
/// is itself a message, for the port's log outputs: `[rpc] (request) (reply)`, or the request alone if it had no reply.
class ConnectionRecorder final : public ConnectionReader, public ConnectionWriter, public PortWriter {
public:
    explicit ConnectionRecorder(ConnectionReader& connection);

    /// Ends the recording, after which the connection is not touched. Tells whether anything was recorded.
    bool fini();

    bool expectBlock(void* data, std::ptrdiff_t length) override;
    ConstString expectText(int terminator) override;
    int expectInt() override;
    double expectDouble() override;
    std::size_t getSize() const override { return reader.getSize(); }
    ConnectionWriter* getWriter() override;
    Portable* getReference() const override { return reader.getReference(); }
    Contact getRemoteContact() const override { return reader.getRemoteContact(); }
    Contact getLocalContact() const override { return reader.getLocalContact(); }

    void appendBlock(const void* data, std::size_t length) override;
    void appendInt(int value) override;
    void appendDouble(double value) override;
    void appendString(std::string_view text, int terminator) override;
    void appendExternalBlock(const void* data, std::size_t length) override { appendBlock(data, length); }
    void declareSizes(int count, const int* sizes) override { writer->declareSizes(count, sizes); }
    void setReplyHandler(PortReader& handler) override { writer->setReplyHandler(handler); }
    void setReference(Portable* object) override { writer->setReference(object); }

    bool isTextMode() const override { return false; }
    bool convertTextMode() override { return false; }
    bool isValid() const override { return reader.isValid(); }
    bool isActive() const override { return reader.isActive(); }
    bool isError() const override { return reader.isError() || (writer != nullptr && writer->isError()); }

    bool write(ConnectionWriter& connection) override;

private:
    ConnectionReader& reader;
    ConnectionWriter* writer = nullptr;
    BufferedConnectionWriter readerStore;
    BufferedConnectionWriter writerStore;
};

} // namespace vorn::os::impl
