// The sending side of a connection: what its peer sends back, from its answer to the header on, read as a port's
// output reads it.

#include "support/EndingStream.h"
#include "support/Fuzz.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/Protocol.h>

#include <array>
#include <string>

using namespace vorn::os;
using namespace vorn::os::impl;

void fuzzOne(std::string_view input) {
    // The first byte chooses the carrier, and the rest is what the peer sends.
    constexpr std::array<std::string_view, 4> kCarriers = {"tcp", "text_ack", "fast_tcp", "text"};
    if (input.empty()) {
        return;
    }
    const std::string_view carrier = kCarriers[static_cast<unsigned char>(input[0]) % kCarriers.size()];
    Protocol connection(std::make_unique<EndingStream>(input.substr(1)));
    if (!connection.open({"/a", "/b", std::string(carrier)})) {
        return;
    }
    // Messages with a reply and without, so that a reply that nobody reads comes too.
    for (int message = 0; message < 3 && connection.isOk(); ++message) {
        BufferedConnectionWriter writer(connection.isTextMode());
        Bottle("1 (two) \"three\"").write(writer);
        Bottle reply;
        if (message != 1) {
            writer.setReplyHandler(reply);
        }
        connection.write(writer);
    }
}
