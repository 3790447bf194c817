// The messages of a connection. Each travels as its index and its content; its reply and acknowledgement come back.
//
// An index is a standard header carrying 10, then ten bytes of which the first two count the block lengths and the
// reply sizes that follow, each as a 32-bit number.

#include <vorn/os/impl/Protocol.h>

#include <vorn/os/PortReader.h>
#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/StandardHeader.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace vorn::os::impl {
namespace {

using NetType::NetInt32;

constexpr int kCountsLength = 10;
// The block count travels in a single byte, so an index has room for at most 255 lengths.
constexpr std::size_t kMostBlocks = std::numeric_limits<unsigned char>::max();
constexpr std::size_t kLongestMessage = std::numeric_limits<NetInt32>::max();

/// An index up to its lengths, with no blocks and one reply size.
constexpr std::string_view kIndexStart{"VO\x0A\0\0\0RN\0\1\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                                       StandardHeader::kLength + kCountsLength};

// The cast keeps the value only up to kLongestMessage. defaultSendIndex checks the total of all
// blocks first, and no single entry can exceed that total.
void appendNumber(std::string& bytes, std::size_t value) {
    const auto number = static_cast<NetInt32>(value);
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

std::size_t lengthOf(std::span<const std::string_view> blocks) {
    std::size_t length = 0;
    for (const std::string_view block : blocks) {
        length += block.size();
    }
    return length;
}

/// A negative number counts as more than any message holds.
std::size_t sumOf(std::span<const NetInt32> numbers) {
    std::size_t sum = 0;
    for (const NetInt32 number : numbers) {
        sum += static_cast<std::uint32_t>(number);
    }
    return sum;
}

bool readNumbers(InputStream& input, std::span<NetInt32> numbers) {
    return NetType::readFull(input, {reinterpret_cast<char*>(numbers.data()), numbers.size_bytes()}) >= 0;
}

// Returns false in every case, so a caller can log the reason and give up in one return statement.
bool failWith(const Logger& log, std::string_view reason) {
    VORN_DEBUG(log, reason);
    return false;
}

} // namespace

bool Protocol::write(const SizedWriter& message) { return beginWrite(message) && finishWrite(message); }

// Clears the reply state before the first check, so that a write that fails early does not still
// show the reply to the message before it.
bool Protocol::beginWrite(const SizedWriter& message) {
    replyCame = false;
    replied = false;
    if (!isOk()) {
        return false;
    }
    input.begin(getInputStream());
    // An acknowledgement that defaultExpectAck could not find last time may still be on its way.
    // It has to be taken from the input before the next message goes out, or it would pass for the
    // acknowledgement of that message.
    if (std::exchange(ackOverdue, false) && !(input.skipTo(delegate->getAck()) && delegate->expectAck(*this))) {
        return false;
    }

    // defaultSendIndex and sendContent reach the message through this pointer, which is set only
    // while the delegate writes.
    writer = &message;
    prefix.clear();
    stream.beginPacket();
    const bool sent = delegate->write(*this, message);
    stream.endPacket();
    writer = nullptr;
    return sent;
}

// Takes the reply before the acknowledgement, the order in which they arrive. The result tells
// only whether the acknowledgement came; how the reply fared is left in `replied`. Without a
// handler, no reply is looked for here.
bool Protocol::finishWrite(const SizedWriter& message) {
    if (PortReader* handler = message.getReplyHandler(); handler != nullptr && awaitReply()) {
        readReply(*handler);
    }
    return !delegate->requireAck() || delegate->expectAck(*this);
}

bool Protocol::sendIndex() {
    VORN_DEBUG(log, "Sending a message on connection ", route.toString());
    return carrier().sendIndex(*this);
}

// Only fills `prefix`; sendContent sends it together with the blocks. For blocks of 3 and 5 bytes,
// the block count becomes 2 and the numbers 3, 5 and 0 follow, the last being the reply size.
bool Protocol::defaultSendIndex() {
    VORN_ASSERT(writer != nullptr);
    const std::span<const std::string_view> blocks = writer->blocks();
    if (lengthOf(blocks) > kLongestMessage) {
        return failWith(log, "message is too long for an index");
    }
    // With 300 blocks, the count is 255: the first 254 entries give one length each, and the last
    // gives the sum of the remaining 46. The receiver needs only the total, so the sum stays
    // right.
    const std::size_t count = std::min(blocks.size(), kMostBlocks);
    prefix = kIndexStart;
    prefix[StandardHeader::kLength] = static_cast<char>(count);
    for (std::size_t index = 0; index < count; ++index) {
        // The last entry also stands for the blocks that an index has no room for.
        appendNumber(prefix, index + 1 < count ? blocks[index].size() : lengthOf(blocks.subspan(index)));
    }
    // kIndexStart already announces one reply size, so this number has to follow even when there
    // are no blocks.
    appendNumber(prefix, 0);
    return true;
}

bool Protocol::sendContent() {
    if (writer == nullptr) {
        failAssertion(__FILE__, __LINE__, "writer!=NULL");
    }
    const std::span<const std::string_view> blocks = writer->blocks();
    // `outgoing` holds views, not copies: `prefix` and the blocks of the message must stay
    // unchanged until writeBlocks returns. Index and content go out in one call, which lets the
    // stream send them together.
    outgoing.assign(1, prefix);
    outgoing.insert(outgoing.end(), blocks.begin(), blocks.end());
    OutputStream& output = getOutputStream();
    output.writeBlocks(outgoing);
    output.flush();
    return output.isOk();
}

/// A reply has no frame. What shows that there is none is that the acknowledgement comes first.
bool Protocol::awaitReply() {
    if (!delegate->supportReply()) {
        log.info("connection ", route.toString(), R"( does not support replies (try "tcp" or "text_ack"))");
        return false;
    }
    // With no acknowledgement to compare with, any byte that arrives counts as the start of a
    // reply.
    if (!delegate->requireAck()) {
        return !input.peek(1).empty();
    }
    const std::string_view ack = delegate->getAck();
    const std::string_view next = input.peek(ack.size());
    // Fewer bytes than an acknowledgement has count as no reply. Peeking leaves the bytes in place
    // for readReply or expectAck.
    return next.size() == ack.size() && next != ack;
}

void Protocol::readReply(PortReader& handler) {
    // Set before the handler runs, because even a handler that fails may leave part of a reply
    // ahead of the acknowledgement; defaultExpectAck then knows to skip it.
    replyCame = true;
    reader.reset(input, &stream, incoming(true), 0, delegate->isTextMode());
    replied = handler.read(reader) && checkStreams();
}

// Peeks at the header before taking it, so that a bad one stays in the input. `ackOverdue` then
// makes the next beginWrite search for the real acknowledgement. The number in a good header is
// the count of further bytes to discard, often none.
bool Protocol::defaultExpectAck() {
    if (!carrier().requireAck()) {
        return true;
    }
    if (replyCame && StandardHeader::decode(input.peek(StandardHeader::kLength)) < 0) {
        input.skipTo(StandardHeader::kAcknowledgement); // The handler left some of the reply unread.
    }
    const std::string_view header = input.peek(StandardHeader::kLength);
    if (header.size() < StandardHeader::kLength) {
        return failWith(log, "did not get acknowledgement header");
    }
    const int extraLength = StandardHeader::decode(header);
    if (extraLength < 0) {
        ackOverdue = true;
        return failWith(log, "acknowledgement header is bad");
    }
    readHeaderNumber();
    return extraLength == 0 || NetType::readDiscard(input, extraLength) >= 0 ||
           failWith(log, "did not get an acknowledgement of the promised length");
}

// A message from the target travels against the connection's own route, so the two names change
// places.
Route Protocol::incoming(bool fromTarget) const {
    return fromTarget ? Route(route.getToName(), route.getFromName(), route.getCarrierName()) : route;
}

// Finishes the message before, with its acknowledgement, and then tries one index after another
// until one is good or the connection can give no more. A broken index alone therefore does not
// end reading.
ConnectionReader& Protocol::beginRead() {
    endRead();
    if (delegate != nullptr) {
        while (!expectIndex() && input.isOk() && !input.hasEnded() && checkStreams()) {
        }
    }
    return reader;
}

bool Protocol::expectIndex() {
    // Cleared first because the delegate need not set either of them; values from the last message
    // would otherwise reach the reader.
    messageLength = 0;
    reference = nullptr;
    input.begin(getInputStream());
    stream.beginPacket();
    reading = delegate->expectIndex(*this);
    if (!reading) {
        // A failed index leaves the reader with nothing to read, rather than with bytes whose
        // meaning is unknown.
        input.limit(0);
        reader.reset(input, &stream, route, 0, false);
        return false;
    }
    const bool textMode = delegate->isTextMode();
    // A text message has no index. Acknowledging one that has not begun would tell its sender that it had arrived.
    if (delegate->requireAck() && (!textMode || !input.peek(1).empty())) {
        pendingAck = true;
    }
    reader.reset(input, &stream, incoming(opened), messageLength, textMode);
    reader.setReference(reference);
    return true;
}

bool Protocol::defaultExpectIndex() {
    VORN_DEBUG(log, "expecting an index");
    VORN_DEBUG(log, "Protocol::expectIndex for ", route.toString());
    std::array<char, StandardHeader::kLength> header{};
    if (NetType::readFull(input, header) < 0) {
        return failWith(log, "broken index");
    }
    const int number = StandardHeader::decode({header.data(), header.size()});
    if (number < 0) {
        return failWith(log, "broken index - header is not a number");
    }
    if (number != kCountsLength) {
        return failWith(log, "broken index - header is wrong length");
    }
    VORN_DEBUG(log, "index coming in happily...");
    std::array<char, kCountsLength> counts{};
    if (NetType::readFull(input, counts) < 0) {
        return failWith(log, "broken index, secondary header");
    }
    VORN_DEBUG(log, "secondary header came in happily...");
    // The casts matter where char is signed: a count of 200 would otherwise become negative and
    // then a huge size.
    return expectBlockLengths(static_cast<unsigned char>(counts[0]), static_cast<unsigned char>(counts[1]));
}

bool Protocol::expectBlockLengths(std::size_t blockCount, std::size_t replyCount) {
    // Both lists share this array, so the block lengths must be summed before the reply sizes
    // overwrite them. Each count comes from one byte, so it cannot exceed the room here.
    std::array<NetInt32, kMostBlocks> numbers;
    const std::span blockLengths(numbers.data(), blockCount);
    if (!readNumbers(input, blockLengths)) {
        return failWith(log, "bad input block length");
    }
    const std::size_t contentLength = sumOf(blockLengths);
    const std::span replySizes(numbers.data(), replyCount);
    if (!readNumbers(input, replySizes)) {
        return failWith(log, "bad output block length");
    }
    messageLength = contentLength + sumOf(replySizes);
    if (messageLength > kLongestMessage) {
        if (!isConnectionless()) {
            interrupt(); // There is no telling where the next message begins.
        }
        return failWith(log, "broken index - impossible length");
    }
    // The limit covers the content alone, while `messageLength` also includes the reply sizes.
    // Lengths 3 and 5 with a reply size of 4 give a limit of 8 and a message length of 12.
    input.limit(contentLength);
    VORN_DEBUG(log, "Total message length: ", messageLength, '\n');
    VORN_DEBUG(log, "got an index");
    return true;
}

// Does nothing unless a message is being read, so a repeated call is harmless. The unread rest is
// skipped first, since the next index begins right after it.
void Protocol::endRead() {
    if (!std::exchange(reading, false)) {
        return;
    }
    input.skipRest();
    if (delegate->requireAck()) {
        sendPendingAck();
    } else {
        reader.flushWriter();
    }
    stream.endPacket();
}

void Protocol::sendPendingAck() {
    // Reading and clearing the flag in one step lets a pending acknowledgement go out only once,
    // even if two calls meet here.
    if (pendingAck.exchange(false)) {
        delegate->sendAck(*this);
    }
}

bool Protocol::defaultSendAck() {
    VORN_DEBUG(log, "sending an ack");
    if (!carrier().requireAck()) {
        return true;
    }
    const std::string_view ack = delegate->getAck();
    // The reader gets the chance to send the acknowledgement along with what its writer holds;
    // only if it reports false does the acknowledgement go out by itself.
    return reader.flushWriter(ack) ? checkStreams() : send(ack);
}

} // namespace vorn::os::impl
