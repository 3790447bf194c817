#pragma once

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/EsdCanMessage.h>
#include <vorn/dev/ICanBus.h>
#include <vorn/dev/ImplementCanBufferFactory.h>

namespace vorn::dev {

/// The device "ecan": one net of the CAN access layer. Any thread may use the bus between `open` and `close`.
/// A read or write of more frames than its buffer holds is cut down to the buffer.
class EsdCan : public ImplementCanBufferFactory<EsdCanMessage, can::CMSG>, public ICanBus, public DeviceDriver {
public:
    EsdCan() = default;
    ~EsdCan() override;
    EsdCan(const EsdCan&) = delete;
    EsdCan& operator=(const EsdCan&) = delete;

    /// Takes "CanDeviceNum", the queue lengths "CanTxQueue" and "CanRxQueue", and the time-outs "CanTxTimeout" and
    /// "CanRxTimeout" in milliseconds. The receive filter starts empty.
    bool open(os::Searchable& config) override;
    bool close() override;

    bool canSetBaudRate(unsigned int rate) override;
    bool canGetBaudRate(unsigned int* rate) override;
    bool canIdAdd(unsigned int id) override;
    bool canIdDelete(unsigned int id) override;
    bool canRead(CanBuffer& messages, unsigned int size, unsigned int* read, bool wait = false) override;
    /// Waits for room in the transmit queue, whatever `wait` says.
    bool canWrite(const CanBuffer& messages, unsigned int size, unsigned int* sent, bool wait = false) override;

private:
    can::CanHandle handle = nullptr;
};

} // namespace vorn::dev
