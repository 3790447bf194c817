#include <vorn/os/impl/NameserCarrier.h>

#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

#include <utility>

namespace vorn::os::impl {
namespace {

/// Begins every request. In the first one, its first eight bytes are the carrier's header.
constexpr std::string_view kPrefix = "NAME_SERVER ";
constexpr std::string_view kPrefixAfterHeader = kPrefix.substr(StandardHeader::kLength);

/// Drops as many bytes as the prefix has from the start of each line that is read, after giving the first line, which
/// the handshake has read already.
class NameserTwoWayStream final : public TwoWayStream, public InputStream {
public:
    NameserTwoWayStream(std::unique_ptr<TwoWayStream> delegate, std::string firstLine)
        : delegate(std::move(delegate)), firstLine(std::move(firstLine)) {}

    using InputStream::read;
    /// Gives one byte at a time.
    std::ptrdiff_t read(Bytes block) override {
        if (block.empty()) {
            return 0;
        }
        if (given < firstLine.size()) {
            block.front() = firstLine[given++];
            return 1;
        }
        InputStream& source = delegate->getInputStream();
        if (lineLength == peer::kMaxProtocolLine) {
            if (!std::exchange(dropped, true)) {
                NetType::dropOversized(source, delegate->getRemoteAddress().toString(), "a request line",
                                       peer::kMaxProtocolLine);
            }
            return -1;
        }
        std::ptrdiff_t count = source.read(block.first(1));
        for (; count > 0 && toSwallow > 0; --toSwallow) {
            count = source.read(block.first(1));
        }
        if (count > 0 && block.front() == '\n') {
            toSwallow = kPrefix.size();
            lineLength = 0;
        } else if (count > 0) {
            ++lineLength;
        }
        return count;
    }
    void interrupt() override { delegate->getInputStream().interrupt(); }

    InputStream& getInputStream() override { return *this; }
    OutputStream& getOutputStream() override { return delegate->getOutputStream(); }
    const Address& getLocalAddress() const override { return delegate->getLocalAddress(); }
    const Address& getRemoteAddress() const override { return delegate->getRemoteAddress(); }
    bool isOk() const override { return delegate->isOk(); }
    Heard getHeard() const override { return delegate->getHeard(); }
    void close() override { delegate->close(); }
    void reset() override { delegate->reset(); }
    void beginPacket() override { delegate->beginPacket(); }
    void endPacket() override { delegate->endPacket(); }

private:
    const std::unique_ptr<TwoWayStream> delegate;
    /// The first request line without its prefix, its line feed included.
    const std::string firstLine;
    std::size_t given = 0;
    std::size_t toSwallow = kPrefix.size();
    /// The bytes given since the last line feed.
    std::size_t lineLength = 0;
    bool dropped = false;
};

} // namespace

std::string_view NameserCarrier::getSpecifierName() { return kPrefix.substr(0, StandardHeader::kLength); }

bool NameserCarrier::sendIndex(Protocol& proto) {
    proto.prependToContent(std::exchange(firstSend, false) ? kPrefixAfterHeader : kPrefix);
    return true;
}

bool NameserCarrier::expectSenderSpecifier(Protocol& proto) {
    proto.setRoute(proto.getRoute().addFromName("anon"));
    return true;
}

bool NameserCarrier::expectExtraHeader(Protocol& proto) {
    // A connection costs the port a thread until it has said what it wants, so its first request is part of its
    // handshake, which a person may be typing.
    InputStream& input = proto.getInputStream();
    if (NetType::readDiscard(input, std::ssize(kPrefixAfterHeader)) < 0) {
        return false;
    }
    while (firstLine.size() < peer::kMaxProtocolLine) {
        const int byte = input.read();
        if (byte < 0) {
            return false;
        }
        firstLine.push_back(static_cast<char>(byte));
        if (byte == '\n') {
            return true;
        }
    }
    NetType::dropOversized(input, proto.getStreams().getRemoteAddress().toString(), "a request line",
                           peer::kMaxProtocolLine);
    return false;
}

bool NameserCarrier::respondToHeader(Protocol& proto) {
    proto.takeStream(std::make_unique<NameserTwoWayStream>(proto.giveStream(), std::exchange(firstLine, {})));
    return true;
}

} // namespace vorn::os::impl
