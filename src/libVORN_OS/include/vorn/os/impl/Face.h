#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/InputProtocol.h>
#include <vorn/os/impl/OutputProtocol.h>

#include <chrono>
#include <memory>

namespace vorn::os::impl {

/// A port's point of contact with the network. One thread calls `read`; any thread may call `write` and `close`.
class Face {
public:
    virtual ~Face() = default;

    /// Starts listening.
    virtual bool open(const Address& address) = 0;
    /// Stops listening, which wakes a blocked `read`.
    virtual void close() = 0;

    /// Waits for a connection, whose handshake is yet to come. Null on failure.
    virtual std::unique_ptr<InputProtocol> read() = 0;
    /// Waits at most `limit` for a connection that `read` would take at once, or for the face to close. Gives false
    /// when the limit passed first. A face that cannot tell gives true at once.
    virtual bool awaitConnection(std::chrono::milliseconds /*limit*/) { return true; }
    /// Makes a connection, whose handshake is yet to come. Null on failure. The face need not be open.
    virtual std::unique_ptr<OutputProtocol> write(const Address& address) = 0;
};

} // namespace vorn::os::impl
