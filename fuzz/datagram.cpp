// The receiving side of "udp", under a sender whose packets are lost, damaged, repeated or forged as the input says.

#include "support/Fuzz.h"

#include <vorn/os/impl/DgramTwoWayStream.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/UdpCarrier.h>

#include <deque>

using namespace vorn::os;
using namespace vorn::os::impl;

namespace {

enum Kind : int { KIND_RAW, KIND_SEALED, KIND_WHOLE_MESSAGE, KIND_COUNT };

std::string number(std::uint32_t value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

std::string packet(int counter, std::string_view payload) {
    return concat(number(NetType::crc32(payload.data(), payload.size())), number(counter), payload);
}

/// Stops working after its last packet.
struct Playback final : DgramTwoWayStream {
    void onMonitorInput() override {
        if (packets.empty()) {
            interrupt();
            return;
        }
        monitorPacket = std::move(packets.front());
        packets.pop_front();
    }

    std::deque<std::string> packets;
};

struct Receiver final : UdpCarrier {
    using UdpCarrier::becomeDgram;
};

/// Cuts the input into records: a kind, a counter, a length and that many bytes. Gives the messages that are whole.
std::deque<std::string> script(std::string_view input, std::deque<std::string>& packets) {
    std::deque<std::string> whole;
    while (input.size() >= 3) {
        const std::string_view bytes = input.substr(3, static_cast<unsigned char>(input[2]));
        switch (static_cast<unsigned char>(input[0]) % KIND_COUNT) {
        case KIND_RAW: packets.emplace_back(bytes); break;
        case KIND_SEALED: packets.push_back(packet(input[1], bytes)); break;
        default:
            const std::string message = concat(StandardHeader::encode(10), "\1\1", std::string(8, '\xFF'),
                                               number(bytes.size()), number(0), bytes);
            const std::size_t step = 1 + static_cast<unsigned char>(input[1]);
            for (std::size_t start = 0; start < message.size(); start += step) {
                packets.push_back(packet(static_cast<int>(start / step), message.substr(start, step)));
            }
            whole.emplace_back(bytes);
        }
        input.remove_prefix(3 + bytes.size());
    }
    return whole;
}

} // namespace

void fuzzOne(std::string_view input) {
    Logger::get().setVerbosity(-1);
    auto stream = std::make_unique<Playback>();
    stream->allocate(512, 512);
    std::deque<std::string> expected = script(input, stream->packets);
    Protocol connection(nullptr);
    connection.setCarrier("udp");
    Receiver carrier;
    carrier.becomeDgram(connection, std::move(stream));

    MessageInputStream& messages = connection.getMessageInput();
    while (connection.checkStreams()) {
        messages.begin(connection.getInputStream());
        if (!carrier.expectIndex(connection)) {
            continue;
        }
        // A message that has been announced can be read to its end, and no whole one is lost to its neighbours.
        std::string content(messages.getLimit(), '\0');
        require(NetType::readFull(messages, content) >= 0);
        if (!expected.empty() && content == expected.front()) {
            expected.pop_front();
        }
    }
    require(expected.empty());
}
