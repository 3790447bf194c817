#pragma once

#include "LocalLoan.h"

#include <vorn/os/impl/InputStream.h>
#include <vorn/os/impl/MemoryReader.h>

#include <optional>

namespace vorn::os::impl {

/// A message that came over the in-process carrier. A reader that asks for the reference gets the sender's own object;
/// one that reads fields gets them from a binary image made on demand. The object is borrowed only at the first use, so
/// a message that is still waiting for its reader does not keep the sender from closing. For one thread at a time.
class LoanReader final : public ConnectionReader {
public:
    /// `stream` is the input of the connection, which must be an in-process one.
    LoanReader(ConnectionReader& connection, InputStream& stream);

    Portable* getReference() const override { return loan.borrow(); }

    bool expectBlock(void* data, std::ptrdiff_t length) override { return image().expectBlock(data, length); }
    ConstString expectText(int terminator) override { return image().expectText(terminator); }
    int expectInt() override { return image().expectInt(); }
    double expectDouble() override { return image().expectDouble(); }
    std::size_t getSize() const override { return image().getSize(); }

    bool isTextMode() const override { return false; }
    bool convertTextMode() override { return true; }
    ConnectionWriter* getWriter() override { return nullptr; }
    Contact getRemoteContact() const override { return connection.getRemoteContact(); }
    Contact getLocalContact() const override { return connection.getLocalContact(); }

    bool isValid() const override { return true; }
    bool isActive() const override { return getReference() != nullptr; }
    bool isError() const override { return bytes ? bytes->isError() : !isActive(); }

private:
    MemoryReader& image() const;

    ConnectionReader& connection;
    LocalLoan& loan;
    mutable std::optional<MemoryReader> bytes;
};

} // namespace vorn::os::impl
