#pragma once

#include <vorn/os/Port.h>
#include <vorn/os/PortReaderBuffer.h>
#include <vorn/os/PortWriterBuffer.h>

namespace vorn::os {

/// A port for objects of one type that never keeps its owner waiting for a peer: what arrives is buffered, and what is
/// written leaves in the background. One thread reads and one writes; any may call what `Contactable` offers.
///
/// A subclass may override `onRead` and pass itself to `useCallback`. Its destructor must then call `disableCallback`.
template <typename T>
class BufferedPort : public Contactable, public TypedReader<T>, public TypedReaderCallback<T> {
public:
    BufferedPort() {
        reader.attach(port);
        writer.attach(port);
    }
    ~BufferedPort() override { port.close(); }

    bool open(const Contact& contact, bool registerName = true) override { return port.open(contact, registerName); }
    bool open(std::string_view name) override { return port.open(name); }
    bool addOutput(const Contact& contact) override { return port.addOutput(contact); }
    bool addOutput(std::string_view name, std::string_view carrier) override { return port.addOutput(name, carrier); }
    bool addOutput(std::string_view name) override { return port.addOutput(name); }
    void close() override { port.close(); }
    /// No read waits from now on, until the port is opened again.
    void interrupt() override { port.interrupt(); }
    Contact where() const override { return port.where(); }
    ConstString getName() const override { return port.getName(); }
    bool setEnvelope(PortWriter& envelope) override { return port.setEnvelope(envelope); }
    bool getEnvelope(PortReader& envelope) override { return port.getEnvelope(envelope); }
    int getInputCount() override { return port.getInputCount(); }
    int getOutputCount() override { return port.getOutputCount(); }
    void getReport(PortReport& reporter) override { port.getReport(reporter); }
    void setReporter(PortReport& reporter) override { port.setReporter(reporter); }
    bool isWriting() override { return port.isWriting(); }

    /// A message that cannot be read does not end the wait.
    T* read(bool shouldWait = true) override {
        T* object = reader.read(shouldWait);
        while (object == nullptr && shouldWait && !reader.isClosed()) {
            object = reader.read(true);
        }
        return object;
    }

    void setStrict(bool strict = true) override { reader.setStrict(strict); }
    T* lastRead() override { return reader.lastRead(); }
    bool isClosed() override { return reader.isClosed(); }
    int getPendingReads() override { return reader.getPendingReads(); }
    void useCallback(TypedReaderCallback<T>& callback) override { reader.useCallback(callback); }
    void disableCallback() override { reader.disableCallback(); }
    void setReplier(PortReader& replier) override { reader.setReplier(replier); }
    void* acquire() override { return reader.acquire(); }
    void release(void* key) override { reader.release(key); }

    using TypedReaderCallback<T>::onRead;
    void onRead(T& /*datum*/) override {}

    /// The object to fill for the next `write`, and to leave alone after it. It may still hold an earlier message.
    T& prepare() { return writer.prepare(); }
    /// Sends the prepared object. An output that is still busy skips it, unless `strict` makes this call wait.
    void write(bool strict = false) { writer.write(strict); }

private:
    PortWriterBuffer<T> writer;
    Port port;
    PortReaderBuffer<T> reader;
};

} // namespace vorn::os
