#pragma once

#include <vorn/os/Clock.h>
#include <vorn/os/PortReaderCreator.h>
#include <vorn/os/PortReport.h>
#include <vorn/os/Portable.h>
#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/PortManager.h>
#include <vorn/os/impl/ThreadImpl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::os {
class Bottle;
} // namespace vorn::os

namespace vorn::os::impl {

class Face;
class InputProtocol;
class OutputProtocol;
class PortCorePacket;

/// The engine of a port: it accepts connections on a thread of its own, keeps a unit for each, fans messages out to the
/// outputs, and hands those that arrive to one reader. Use it in the order `listen`, `start`, `close`, as often as
/// wanted. Any thread may call it.
///
/// `stateMutex` is held only to look at the members, never while waiting for a unit, a peer or the owner's code.
/// Whoever works with the units takes a copy of the list, whose shared pointers keep them alive.
class PortCore : public ThreadImpl, public PortManager {
public:
    PortCore();
    ~PortCore() override;

    /// Installs the reader of data messages until the core closes. The connections' threads may be in it side by side.
    void setReadHandler(PortReader& newReader);
    /// Gives each input that is made from now on a reader of its own.
    void setReadCreator(PortReaderCreator& creator);
    /// Reports connections until the core closes. Null changes nothing.
    void setReportCallback(PortReport* reporter);
    /// False moves writes to a thread for each output.
    void setWaitAfterSend(bool flag) { waitAfterSend = flag; }
    /// Whether `close` unregisters the name, as it does by default.
    void setControlRegistration(bool flag) { controlRegistration = flag; }

    bool listen(const Address& newAddress);
    bool start() override;
    /// When it returns, no thread is left in the owner's readers or callbacks. Called from one of those, it cannot wait
    /// for them, and leaves that to the next `close` or the destructor.
    void close() override;

    /// Takes over a connection whose handshake is done. Gives false, and drops it, when the core is not running.
    bool addOutput(std::unique_ptr<OutputProtocol> protocol);

    /// Sends a message to every output but the log outputs, and then tells `callback`, or else `writer`, that it is
    /// complete. With a reader it waits for the replies, and gives false when none came.
    bool send(PortWriter& writer, PortReader* replyReader = nullptr, PortWriter* callback = nullptr);
    bool isWriting() const;
    /// Gives the reader a message that is not valid, unless it is busy with a real one.
    void interrupt();

    Address getAddress() const;
    int getInputCount();
    int getOutputCount();
    void describe(PortReport& reporter);

    bool setEnvelope(PortWriter& envelopeWriter);
    bool getEnvelope(PortReader& envelopeReader) const;
    /// Takes on the envelope, if any, that came with the message about to be read from `source`.
    void acceptEnvelope(const PortCoreUnit* source);
    /// A number for an input to hold when it hears from its sender, larger than any given before.
    std::uint64_t nextHearing() { return ++hearings; }
    /// Drops the connectionless inputs beyond those that a port keeps, each as `peer::kMostConnectionlessInputs` says,
    /// as `arriving` joins them.
    void boundConnectionlessInputs(const PortCoreUnit* arriving);

    void addOutput(std::string_view dest, PortCoreUnit* id, OutputStream* os) override;
    void removeInput(std::string_view src, PortCoreUnit* id, OutputStream* os) override;
    void removeOutput(std::string_view dest, PortCoreUnit* id, OutputStream* os) override;
    bool removeIO(const Route& route, PortCoreUnit* id) override;
    void describe(PortCoreUnit* id, OutputStream* os) override;
    bool readBlock(ConnectionReader& connection, PortCoreUnit* id, OutputStream* os) override;
    bool adminBlock(ConnectionReader& connection, PortCoreUnit* id, OutputStream* os) override;
    std::string getName() const override;
    /// Keeps the text up to its first control character or byte outside ASCII.
    void setEnvelope(std::string_view text) override;
    void report(const PortInfo& info) override;

protected:
    /// Hands a data message to the reader, on the thread of the input `source`.
    virtual bool deliver(ConnectionReader& connection, const PortCoreUnit* source);
    /// Tells the reader that the port is interrupted or has closed.
    virtual void wakeReader();

private:
    enum class State { idle, listening, running, closing };
    enum class Direction { input, output };
    using Units = std::vector<std::shared_ptr<PortCoreUnit>>;

    void run() override;
    void acceptOne();
    void addInput(std::unique_ptr<InputProtocol> protocol);
    std::optional<Clock::TimePoint> boundSlowHandshakes();

    Units getUnits() const;
    /// The connections that have not been removed, oldest first.
    Units getConnections(Direction direction) const;
    /// Removes the connections on a route, in which "*" stands for any name, and tells whether there were any.
    bool removeUnit(Direction direction, const Route& route, const PortCoreUnit* olderThan = nullptr);
    /// Removes the connections that no other thread is removing, and tells whether there were any. `removing` hears of
    /// each one that this call removes, by its place among the victims, before it goes.
    bool reapUnits(const Units& victims, const std::function<void(std::size_t victim)>& removing = {});
    /// Frees the units that have finished.
    void cleanUnits();

    void shutDown(bool wasRunning, bool mayWait);
    void dismissSenders();
    void closeUnits(bool mayWait);

    Bottle administer(const Bottle& command, PortCoreUnit* id);
    Bottle listConnections(Direction direction, std::string_view peer) const;

    bool sendHelper(const std::shared_ptr<PortCorePacket>& packet, bool toLogs);
    std::string getEnvelopeText() const;

    Logger log;
    /// Set while the core is idle or closing, and not touched by other threads then.
    std::unique_ptr<Face> face;
    std::atomic<bool> accepting = false;

    std::atomic<PortReader*> reader = nullptr;
    std::atomic<PortReaderCreator*> readableCreator = nullptr;
    std::atomic<PortReport*> eventReporter = nullptr;
    std::atomic<bool> waitAfterSend = true;
    std::atomic<bool> controlRegistration = true;
    std::atomic<int> deliveries = 0;
    std::atomic<std::uint64_t> hearings = 0;

    /// Messages leave one at a time. Recordings have their own turn, so that an input never waits for the owner's
    /// write.
    std::mutex sendMutex;
    std::mutex logSendMutex;

    /// Guards all that follows.
    mutable std::mutex stateMutex;
    std::condition_variable closed;
    State state = State::idle;
    Address address;
    Units units;
    std::string envelope;
    /// Whether a log output is among the units. It is read without the lock.
    std::atomic<bool> logNeeded = false;
};

} // namespace vorn::os::impl
