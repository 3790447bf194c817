#pragma once

#include <vorn/os/Contactable.h>
#include <vorn/os/PortReaderCreator.h>
#include <vorn/os/Portable.h>

#include <memory>

namespace vorn::os {

namespace impl {
class PortCoreAdapter;
class PortReaderBufferBase;
} // namespace impl

/// A named endpoint that sends messages to all its outputs and takes them from any number of inputs, in lock-step with
/// its owner or through a background reader. See `BufferedPort` for one that keeps its owner from waiting.
///
/// Any thread may call it, also from the port's own readers, reporters and completion callbacks. These may even close
/// it, though not destroy it. Only a message and the reader of its reply must not write to the port that is sending it.
class Port : public Contactable {
public:
    Port();
    ~Port() override;

    bool open(const Contact& contact, bool registerName = true) override;
    bool open(std::string_view name) override;
    bool addOutput(const Contact& contact) override;
    bool addOutput(std::string_view name, std::string_view carrier) override;
    bool addOutput(std::string_view name) override;
    /// First gives writes that are under way about three seconds to end.
    void close() override;
    void interrupt() override;
    Contact where() const override;
    bool setEnvelope(PortWriter& envelope) override;
    bool getEnvelope(PortReader& envelope) override;
    int getInputCount() override;
    int getOutputCount() override;
    void getReport(PortReport& reporter) override;
    void setReporter(PortReport& reporter) override;
    bool isWriting() override;

    /// Sends a message to every output, waiting for slow receivers unless writes are in the background. Gives true.
    /// `onWriteComplete` of `callback`, or else of `writer`, is called exactly once, when the message may change again.
    bool write(PortWriter& writer, PortWriter* callback = nullptr);
    /// Sends a message and waits for the reply, also when writes are in the background. Gives false when none came.
    bool write(PortWriter& writer, PortReader& reader, PortWriter* callback = nullptr);

    /// Waits for the next message and gives the reader's verdict on it; false when the port is closed or interrupted.
    /// With `willReply` the sender waits for `reply`, or for the next `read`, which answers it with an empty list.
    bool read(PortReader& reader, bool willReply = false);
    /// Answers the message that was read last. Gives false when there is none to answer.
    bool reply(PortWriter& writer);

    /// Hands every message to `reader`, one at a time, on the thread of its connection. When the port is interrupted or
    /// closed, the reader gets a message that is not valid.
    void setReader(PortReader& reader);
    /// Gives each connection that is made from now on a reader of its own.
    void setReaderCreator(PortReaderCreator& creator);

    /// Lets `write` return at once. An output that is still busy with the previous message then skips the new one.
    void enableBackgroundWrite(bool backgroundFlag);

private:
    friend class impl::PortReaderBufferBase;

    const std::unique_ptr<impl::PortCoreAdapter> implementation;
};

} // namespace vorn::os
