#include <vorn/os/impl/StreamConnectionReader.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/Announced.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>

namespace vorn::os::impl {
namespace {

template <typename Number>
Number expectNumber(StreamConnectionReader& reader) {
    Number value = 0;
    return reader.StreamConnectionReader::expectBlock(&value, sizeof value) ? value : 0;
}

} // namespace

void StreamConnectionReader::reset(InputStream& newInput, TwoWayStream* newConnection, const Route& newRoute,
                                   std::size_t size, bool textMode) {
    input = &newInput;
    connection = newConnection;
    origin = newConnection;
    route = newRoute;
    remaining = size;
    textTaken = 0;
    textConnection = textMode;
    failed = false;
    reference = nullptr;
    reply.clear();
}

bool StreamConnectionReader::expectBlock(void* data, std::ptrdiff_t length) {
    if (StreamConnectionReader::isError()) {
        return false;
    }
    failed = length < 0 || NetType::readFull(*input, Bytes(static_cast<char*>(data), length)) < 0;
    if (!failed) {
        consume(length);
    }
    return !failed;
}

int StreamConnectionReader::expectInt() { return expectNumber<NetType::NetInt32>(*this); }

double StreamConnectionReader::expectDouble() { return expectNumber<double>(*this); }

std::string StreamConnectionReader::expectString(int length) {
    std::string bytes;
    failed = !expectAnnounced(*this, length, bytes);
    return failed ? std::string() : std::string(beforeNul(bytes));
}

ConstString StreamConnectionReader::expectText(int terminator) {
    if (isError()) {
        return {};
    }
    NetType::LineEnd end{};
    // What is read is charged, kept or not, so that lines of nothing but line ends and zeros meet the bound too.
    std::string line = NetType::readLine(*input, peer::kMaxTextMessage - textTaken, end, terminator, &textTaken);
    failed = end != NetType::LineEnd::complete;
    if (end == NetType::LineEnd::tooLong) {
        NetType::dropOversized(*input, describePeer(), "a text message", peer::kMaxTextMessage);
    }
    if (!failed) {
        consume(line.size() + 1);
    }
    return line;
}

ConnectionWriter* StreamConnectionReader::getWriter() {
    if (connection == nullptr) {
        return nullptr;
    }
    reply.reset(textConnection);
    return &reply;
}

bool StreamConnectionReader::flushWriter(std::string_view trailer) {
    if (connection == nullptr || reply.count() == 0) {
        return false;
    }
    if (!trailer.empty()) {
        reply.appendExternalBlock(trailer);
    }
    OutputStream& output = connection->getOutputStream();
    reply.write(output);
    output.flush();
    reply.clear();
    return true;
}

bool StreamConnectionReader::convertTextMode() {
    if (!isTextMode()) {
        return true;
    }
    Bottle bottle;
    BufferedConnectionWriter image;
    failed = !bottle.read(*this) || !bottle.write(image);
    if (!failed) {
        converted.reset(image.toString());
        input = &converted;
        remaining = converted.toString().size();
    }
    return !failed;
}

std::string StreamConnectionReader::describePeer() const {
    return origin != nullptr ? origin->getRemoteAddress().addRegName(route.getFromName()).describe()
                             : route.getFromName();
}

Contact StreamConnectionReader::getRemoteContact() const {
    return connection != nullptr ? connection->getRemoteAddress().addRegName(route.getFromName()).toContact()
                                 : Contact::invalid();
}

Contact StreamConnectionReader::getLocalContact() const {
    return connection != nullptr ? connection->getLocalAddress().addRegName(route.getToName()).toContact()
                                 : Contact::invalid();
}

/// A text message announces no size, so more may be read than remains.
void StreamConnectionReader::consume(std::size_t count) { remaining -= std::min(count, remaining); }

} // namespace vorn::os::impl
