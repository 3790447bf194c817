// The receiving side of a connection, from its first byte, served as a port would serve it.

#include "support/EndingStream.h"
#include "support/Fuzz.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/PortCommand.h>
#include <vorn/os/impl/Protocol.h>
#include <vorn/os/impl/StandardHeader.h>

#include <vector>

using namespace vorn::os;
using namespace vorn::os::impl;

namespace {

/// Carriers that move the connection to a stream of their own would no longer read the input.
bool leavesItsStream(std::string_view header) {
    constexpr int kTcpCode = 3;
    return header == "LOCALITY" || header.starts_with("GET /") || header.starts_with("POST /") ||
           (StandardHeader::decode(header) != -1 && !StandardHeader::announces(header, kTcpCode));
}

void serve(InputProtocol& connection, ConnectionReader& reader) {
    PortCommand command;
    if (connection.canEscape() && !command.read(reader)) {
        return;
    }
    if (command.getText().starts_with("do")) {
        connection.suppressReply();
    }
    Bottle message;
    if (message.read(reader) && reader.getWriter() != nullptr) {
        message.write(*reader.getWriter());
    }
}

/// The lengths of the binary messages that are found.
std::vector<std::size_t> receive(std::string_view bytes, bool readContent) {
    Protocol connection(std::make_unique<EndingStream>(bytes));
    std::vector<std::size_t> lengths;
    if (!connection.open("/port") || (connection.isTextMode() && !readContent)) {
        return lengths;
    }
    while (true) {
        ConnectionReader& reader = connection.beginRead();
        if (!reader.isActive()) {
            return lengths;
        }
        if (!connection.isTextMode()) {
            lengths.push_back(reader.getSize());
        }
        if (readContent) {
            serve(connection, reader);
        }
        connection.endRead();
    }
}

} // namespace

void fuzzOne(std::string_view input) {
    if (leavesItsStream(input.substr(0, StandardHeader::kLength))) {
        return;
    }
    // Where messages begin and end does not depend on what their reader does.
    require(receive(input, true) == receive(input, false));
}
