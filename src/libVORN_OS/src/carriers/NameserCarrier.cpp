#include <vorn/os/impl/NameserCarrier.h>

#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

#include <utility>

namespace vorn::os::impl {
namespace {

/// Begins every request. In the first one, its first eight bytes are the carrier's header.
constexpr std::string_view kPrefix = "NAME_SERVER ";
constexpr std::string_view kPrefixAfterHeader = kPrefix.substr(StandardHeader::kLength);

/// Drops as many bytes as the prefix has from the start of each line that is read.
class NameserTwoWayStream final : public TwoWayStream, public InputStream {
public:
    explicit NameserTwoWayStream(std::unique_ptr<TwoWayStream> delegate) : delegate(std::move(delegate)) {}

    using InputStream::read;
    /// Gives one byte at a time.
    std::ptrdiff_t read(Bytes block) override {
        if (block.empty()) {
            return 0;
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
    void close() override { delegate->close(); }
    void reset() override { delegate->reset(); }
    void beginPacket() override { delegate->beginPacket(); }
    void endPacket() override { delegate->endPacket(); }

private:
    const std::unique_ptr<TwoWayStream> delegate;
    std::size_t toSwallow = kPrefixAfterHeader.size();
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

bool NameserCarrier::respondToHeader(Protocol& proto) {
    proto.takeStream(std::make_unique<NameserTwoWayStream>(proto.giveStream()));
    return true;
}

} // namespace vorn::os::impl
