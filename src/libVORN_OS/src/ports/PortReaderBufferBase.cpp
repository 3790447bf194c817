#include <vorn/os/impl/PortReaderBufferBase.h>

#include "PortCoreAdapter.h"

#include <vorn/os/Lock.h>
#include <vorn/os/Port.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vorn::os::impl {

PortReaderBufferBase::PortReaderBufferBase(const PortReaderBufferBaseCreator& creator, unsigned maxBuffer)
    : creator(creator), maxBuffer(maxBuffer) {}

PortReaderBufferBase::~PortReaderBufferBase() {
    WaitLock lock(stateMutex);
    for (PortReaderPackets* const packets : {&previous, &acquired, &content}) {
        recycle(lock, *packets);
    }
}

void PortReaderBufferBase::attach(Port& newPort) {
    if (Port* const old = getPort()) {
        old->implementation->setReader(nullptr);
    }
    {
        const Lock lock(stateMutex);
        port = &newPort;
        closed = false;
    }
    newPort.implementation->setBuffer(this);
}

void PortReaderBufferBase::detach() {
    if (Port* const attached = getPort()) {
        attached->close();
        attached->implementation->setReader(nullptr);
    }
}

void PortReaderBufferBase::forgetPort() {
    setClosed(true);
    const Lock lock(stateMutex);
    port = nullptr;
}

Port* PortReaderBufferBase::getPort() const {
    const Lock lock(stateMutex);
    return port;
}

void PortReaderBufferBase::setClosed(bool flag) {
    const Lock lock(stateMutex);
    closed = flag;
    contentArrived.notify_all();
    roomMade.notify_all();
}

bool PortReaderBufferBase::isClosed() const {
    const Lock lock(stateMutex);
    return closed;
}

ConstString PortReaderBufferBase::getName() const {
    const Port* const attached = getPort();
    return attached == nullptr || isClosed() ? "" : attached->getName();
}

void PortReaderBufferBase::setPrune(bool flag) {
    const Lock lock(stateMutex);
    prune = flag;
}

void PortReaderBufferBase::setReplier(PortReader& reader) { replier = &reader; }

int PortReaderBufferBase::getPendingReads() const {
    const Lock lock(stateMutex);
    return static_cast<int>(content.size());
}

bool PortReaderBufferBase::store(ConnectionReader& connection, const std::stop_token& dropped) {
    if (!connection.isValid()) {
        VORN_DEBUG(Logger::get(), "giving PortReaderBuffer chance to close");
        setClosed(true);
        return false;
    }
    if (PortReader* const answerer = replier; answerer != nullptr && connection.getWriter() != nullptr) {
        return answerer->read(connection);
    }

    WaitLock lock(stateMutex);
    if (!hasRoom() && !roomMade.wait(lock, dropped, [this] { return hasRoom(); })) {
        return false;
    }
    PortReaderPackets packet = takeFreePacket();
    lock.unlock();
    const bool filled = fill(packet.front(), connection);
    lock.lock();

    if (filled) {
        publish(lock, packet);
    } else {
        recycle(lock, packet);
        ++failures;
        contentArrived.notify_all();
    }
    return filled;
}

bool PortReaderBufferBase::fill(PortReaderPacket& packet, ConnectionReader& connection) const {
    if (!packet.readable) {
        packet.readable = creator.create();
    }
    // An object from this process is the sender's again when the message ends, so the buffer needs a copy.
    const Portable* const object = connection.getReference();
    return (object != nullptr && creator.assign(*packet.readable, *object)) || packet.readable->read(connection);
}

bool PortReaderBufferBase::acceptObject(PortReader* object, PortWriter* wrapper) {
    WaitLock lock(stateMutex);
    roomMade.wait(lock, [this] { return hasRoom() || closed; });
    if (object == nullptr || !hasRoom()) {
        return false;
    }
    PortReaderPackets packet = takeFreePacket();
    packet.front().external = object;
    packet.front().wrapper = wrapper;
    publish(lock, packet);
    return true;
}

bool PortReaderBufferBase::forgetObject(PortReader* /*object*/, PortWriter* /*wrapper*/) {
    std::puts("Sorry, forgetting not implemented yet");
    return false;
}

PortReader* PortReaderBufferBase::readBase(bool shouldWait) {
    WaitLock lock(stateMutex);
    if (content.empty() && !shouldWait) {
        return nullptr;
    }
    const unsigned failuresBefore = failures;
    contentArrived.wait(lock, [&] { return !content.empty() || closed || wakeUp || failures != failuresBefore; });

    PortReaderPackets spent;
    spent.splice(spent.end(), previous);
    PortReader* object = nullptr;
    if (content.empty()) {
        wakeUp = false;
    } else {
        if (prune) {
            spent.splice(spent.end(), content, content.begin(), std::prev(content.end()));
        }
        previous.splice(previous.end(), content, content.begin());
        object = previous.front().external != nullptr ? previous.front().external : previous.front().readable.get();
        roomMade.notify_all();
    }
    recycle(lock, spent);
    return object;
}

void PortReaderBufferBase::interrupt() {
    const Lock lock(stateMutex);
    wakeUp = true;
    contentArrived.notify_all();
}

void PortReaderBufferBase::forgetInterrupt() {
    const Lock lock(stateMutex);
    wakeUp = false;
}

void* PortReaderBufferBase::acquire() {
    const Lock lock(stateMutex);
    if (previous.empty()) {
        return nullptr;
    }
    acquired.splice(acquired.end(), previous);
    return &acquired.back();
}

void PortReaderBufferBase::release(void* key) {
    WaitLock lock(stateMutex);
    const auto found = std::ranges::find_if(acquired, [key](const PortReaderPacket& packet) { return &packet == key; });
    if (found != acquired.end()) {
        PortReaderPackets spent;
        spent.splice(spent.end(), acquired, found);
        recycle(lock, spent);
    }
}

/// Gives a list of one packet.
PortReaderBufferBase::PortReaderPackets PortReaderBufferBase::takeFreePacket() {
    PortReaderPackets packet;
    if (unused.empty()) {
        packet.emplace_back();
    } else {
        packet.splice(packet.end(), unused, unused.begin());
    }
    return packet;
}

void PortReaderBufferBase::publish(WaitLock& lock, PortReaderPackets& packet) {
    PortReaderPackets spent;
    if (prune) {
        spent.splice(spent.end(), content);
    }
    content.splice(content.end(), packet);
    contentArrived.notify_all();
    recycle(lock, spent);
}

/// Frees packets that no other thread can reach. The lock is let go while a lender is told.
void PortReaderBufferBase::recycle(WaitLock& lock, PortReaderPackets& spent) {
    for (PortReaderPacket& packet : spent) {
        packet.external = nullptr;
        if (PortWriter* const wrapper = std::exchange(packet.wrapper, nullptr)) {
            lock.unlock();
            wrapper->onWriteComplete();
            lock.lock();
        }
    }
    unused.splice(unused.begin(), spent);
}

} // namespace vorn::os::impl
