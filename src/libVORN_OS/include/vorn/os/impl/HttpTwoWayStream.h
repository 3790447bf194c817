#pragma once

#include <vorn/os/impl/StringInputStream.h>
#include <vorn/os/impl/TwoWayStream.h>

#include <atomic>
#include <memory>
#include <string>

namespace vorn::os::impl {

/// A browser's connection as a port sees it. Reading gives the commands that the request stands for, and then ends.
/// What is written goes to the browser as HTML, line by line. For one thread at a time, except for `interrupt`.
class HttpTwoWayStream final : public TwoWayStream, public InputStream, public OutputStream {
public:
    /// `query` is the request's URL without its first slash, or its form data.
    HttpTwoWayStream(std::unique_ptr<TwoWayStream> browser, std::string_view query);

    /// Finishes the head of the page. It comes before any write.
    void begin();

    using InputStream::read;
    std::ptrdiff_t read(Bytes block) override;
    using OutputStream::write;
    void write(std::string_view block) override;

    void interrupt() override { delegate->getInputStream().interrupt(); }
    /// Writes an unfinished line too.
    void close() override;
    bool isOk() const override { return !exhausted && delegate->isOk(); }

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return delegate->getLocalAddress(); }
    const Address& getRemoteAddress() const override { return delegate->getRemoteAddress(); }
    void reset() override { delegate->reset(); }
    void beginPacket() override { delegate->beginPacket(); }
    void endPacket() override { delegate->endPacket(); }

private:
    void apply(char character);
    void send();

    const std::unique_ptr<TwoWayStream> delegate;
    StringInputStream commands;
    std::atomic<bool> exhausted = false;
    /// The request was to read the port's data, so only the line after each data command is shown.
    bool readMode = false;
    bool dataSeen = false;
    std::string line;
    /// What has yet to be sent.
    std::string html;
};

} // namespace vorn::os::impl
