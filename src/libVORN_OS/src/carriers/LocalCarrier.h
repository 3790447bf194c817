#pragma once

#include "LocalLoan.h"

#include <vorn/os/impl/AbstractCarrier.h>

#include <atomic>
#include <memory>

namespace vorn::os::impl {

/// "local": connects two ports of one process. Only the handshake travels over TCP; after it, each message is the
/// sender's own object, lent to the receiver for as long as it reads. There are no envelopes and no replies.
class LocalCarrier final : public AbstractCarrier {
public:
    std::unique_ptr<Carrier> create() const override { return std::make_unique<LocalCarrier>(); }
    std::string_view getName() const override { return "local"; }
    std::string getHeader() const override { return "LOCALITY"; }
    bool checkHeader(std::string_view header) const override { return header == getHeader(); }

    bool isLocal() const override { return true; }
    bool canEscape() const override { return false; }

    bool sendHeader(Protocol& proto) override;
    bool expectReplyToHeader(Protocol& proto) override { return becomeLocal(proto, true); }
    bool write(Protocol& proto, const SizedWriter& writer) override;

    bool expectExtraHeader(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override { return becomeLocal(proto, false); }
    bool expectIndex(Protocol& proto) override;

private:
    bool becomeLocal(Protocol& proto, bool sender);

    std::shared_ptr<LocalLoan> loan;
};

/// The stream of an in-process connection. It carries no bytes, and ends the connection when it is interrupted or
/// closed.
class LocalCarrierStream final : public TwoWayStream, public InputStream, public OutputStream {
public:
    LocalCarrierStream(std::shared_ptr<LocalLoan> loan, bool sender) : loan(std::move(loan)), sender(sender) {}

    LocalLoan& getLoan() const { return *loan; }

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return *this; }
    const Address& getLocalAddress() const override { return nowhere; }
    const Address& getRemoteAddress() const override { return nowhere; }

    using InputStream::read;
    std::ptrdiff_t read(Bytes /*block*/) override { return -1; }
    using OutputStream::write;
    void write(std::string_view /*block*/) override {}

    void endPacket() override;
    void interrupt() override;
    void close() override;
    bool isOk() const override { return !done; }

private:
    const std::shared_ptr<LocalLoan> loan;
    const bool sender;
    const Address nowhere;
    std::atomic<bool> done = false;
};

} // namespace vorn::os::impl
