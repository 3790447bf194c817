// The life of a connection: handshake, interruption and end. Its messages are in ProtocolMessages.cpp.

#include <vorn/os/impl/Protocol.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Lock.h>
#include <vorn/os/impl/Assertion.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/StandardHeader.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::os::impl {
namespace {

constexpr int kLongestSenderName = 1000;

constexpr std::string_view kUnknownProtocolBanner =
    "* Error. Protocol not found.\r\n"
    "* Hello. You appear to be trying to communicate with a VORN Port.\r\n"
    "* The first 8 bytes sent to a VORN Port are criticial for identifying the\r\n"
    "* protocol you wish to speak.\r\n"
    "* The first 8 bytes you sent were not associated with any particular protocol.\r\n"
    "* If you are a human, try typing \"CONNECT foo\" followed by a <RETURN>.\r\n"
    "* The 8 bytes \"CONNECT \" correspond to a simple text-mode protocol.\r\n"
    "* Goodbye.\r\n";

} // namespace

Protocol::Protocol(std::unique_ptr<TwoWayStream> connection) { takeStream(std::move(connection)); }

Protocol::~Protocol() { close(); }

// Runs a step of the handshake that may block on the peer. When the limit passes, `interrupt` is
// called from outside the step, which is meant to make its pending read or write give up.
bool Protocol::beforeDeadline(Clock::Duration limit, const std::function<bool()>& step) {
    // A step that succeeds as the deadline passes fails all the same, since the connection may then be interrupted.
    PeerDeadline deadline(limit, [this] { interrupt(); });
    // The step must have run before `disarm` is called, as that ends the deadline and gives its
    // final outcome.
    const bool done = step();
    return !deadline.disarm() && done;
}

// The side that connects: it takes the carrier from the route's name, sends its header and waits
// for the reply. A name that gives no carrier leaves `delegate` null, and nothing is sent.
bool Protocol::open(const Route& wanted) {
    opened = true;
    setRoute(wanted);
    setCarrier(route.getCarrierName());
    return delegate != nullptr && beforeDeadline(peer::headerDeadline(delegate->getNameRequestsInHeader()), [this] {
               return delegate->sendHeader(*this) && delegate->expectReplyToHeader(*this);
           });
}

// The side that is connected to. The carrier is not known until its header has been read, so that
// step comes first and has a limit of its own; the limit for the rest depends on the carrier
// found.
bool Protocol::open(std::string_view name) {
    setRoute(route.addToName(name));
    // The first bytes may be typed by a person; what follows them comes as fast as whoever sends it.
    if (!beforeDeadline(peer::kTypedHandshake, [this] { return expectCarrierHeader(); })) {
        return false;
    }
    const Clock::Duration rest =
        delegate->isTextMode() ? peer::kTypedHandshake : peer::headerDeadline(delegate->getNameRequestsInHeader());
    // A sender that asks its name server on the way may take its whole deadline; any other sends the rest at once.
    if (!delegate->isTextMode() && delegate->getNameRequestsInHeader() > 0) {
        overdue = Clock::system().now() + rest;
    }
    if (!beforeDeadline(
            rest, [this] { return delegate->expectSenderSpecifier(*this) && delegate->expectExtraHeader(*this); }) ||
        !delegate->respondToHeader(*this)) {
        return false;
    }
    getOutputStream().flush();
    return getOutputStream().isOk();
}

InputProtocol::Progress Protocol::getProgress() const {
    // Copied once, so that the value compared is also the value returned. The largest time point
    // stands for no deadline.
    const Clock::TimePoint deadline = overdue;
    return {stream.getHeard(), deadline != Clock::TimePoint::max() ? std::optional(deadline) : std::nullopt};
}

void Protocol::close() {
    reader.suppressReply();
    reading = false;
    // This comes while the stream and the carrier are both still there, since an acknowledgement
    // needs the one to travel on and the other for its bytes.
    sendPendingAck();
    takeStream(nullptr);
    // The destructor closes again after an explicit `close`, and then finds no carrier left to
    // end.
    if (delegate != nullptr) {
        delegate->close();
        exchangeCarrier(nullptr);
    }
}

void Protocol::interrupt() {
    // Keeps `exchangeCarrier` from taking the carrier away while it is used here.
    const Lock lock(interruptMutex);
    if (std::exchange(interrupted, true)) {
        return;
    }
    // Taking the flag and clearing it in one step means that no other taker of it can send the
    // same acknowledgement again.
    stream.interrupt(pendingAck.exchange(false) ? delegate->getAck() : std::string_view());
    if (delegate != nullptr) {
        delegate->interrupt();
    }
}

void Protocol::takeStream(std::unique_ptr<TwoWayStream> next) {
    stream.takeStream(std::move(next));
    // `input` holds a pointer to the stream that it reads from, so it has to be pointed at the new
    // one whenever the stream changes.
    input.begin(getInputStream());
}

std::unique_ptr<TwoWayStream> Protocol::giveStream() {
    std::unique_ptr<TwoWayStream> given = stream.giveStream();
    input.begin(getInputStream());
    return given;
}

Carrier& Protocol::carrier() const {
    if (delegate == nullptr) {
        failAssertion(__FILE__, __LINE__, "delegate!=NULL");
    }
    return *delegate;
}

// Gives back the carrier that was in place, so that it is destroyed by the caller, after the lock
// has been released.
std::unique_ptr<Carrier> Protocol::exchangeCarrier(std::unique_ptr<Carrier> next) {
    const Lock lock(interruptMutex);
    delegate.swap(next);
    // `interrupt` acts only once, so a carrier that arrives after it would otherwise never hear of
    // it.
    if (interrupted && delegate != nullptr) {
        delegate->interrupt();
    }
    return next;
}

void Protocol::setCarrier(std::string_view name) {
    if (delegate != nullptr) {
        failAssertion(__FILE__, __LINE__, "delegate==NULL");
    }
    exchangeCarrier(Carriers::chooseCarrier(name));
    setRoute(route.addCarrierName(name));
    if (delegate != nullptr) {
        delegate->prepareSend(*this);
    }
}

// Moves modifiers that follow the sender's name over to the carrier's name. From "/a (x y) z" with
// the carrier "tcp" come the name "/a" and the carrier "tcp+x.y+z". A name without a space is kept
// as it is.
void Protocol::setRoute(const Route& newRoute) {
    route = newRoute;
    if (route.getFromName().find(' ') == std::string::npos) {
        return;
    }
    const Bottle words(route.getFromName());
    if (words.size() <= 1) {
        return;
    }
    std::string carrierName = route.getCarrierName();
    for (int index = 1; index < words.size(); ++index) {
        const Value& modifier = words.get(index);
        carrierName += modifier.isList() ? concat('+', modifier.asList()->get(0).asString(), '.',
                                                  modifier.asList()->get(1).asString())
                                         : concat('+', modifier.asString());
    }
    route = Route(words.get(0).asString(), route.getToName(), carrierName);
}

// Writes the carrier's modifiers behind the sender's name, each in parentheses: "/a" with the
// carrier "tcp+x.y+z" gives "/a (x y) (z)".
std::string Protocol::getSenderText() const {
    const std::string& carrierName = route.getCarrierName();
    const std::size_t firstPlus = carrierName.find('+');
    if (firstPlus == std::string::npos) {
        return route.getFromName();
    }
    std::string text = route.getFromName() + " (";
    for (const char character : carrierName.substr(firstPlus + 1)) {
        if (character == '+') {
            text += ") (";
        } else {
            text += character == '.' ? ' ' : character;
        }
    }
    return text + ')';
}

const Address& Protocol::getRemoteAddress() const {
    log.error("Protocol::getRemoteAddress not yet implemented");
    return remoteAddress;
}

// Flushes at once, because in a handshake the other side waits for these bytes before it goes on.
bool Protocol::send(std::string_view bytes) {
    OutputStream& output = getOutputStream();
    output.write(bytes);
    output.flush();
    return output.isOk();
}

bool Protocol::sendCarrierHeader() { return send(carrier().getHeader()); }

bool Protocol::sendSenderName() {
    // The NUL is part of the counted length, so "/a" is sent as the number 3 and three bytes.
    const std::string text = getSenderText() + '\0';
    std::string length(sizeof(NetType::NetInt32), '\0');
    NetType::toNetInt32(static_cast<NetType::NetInt32>(text.size()), length);
    return send(length + text);
}

bool Protocol::expectCarrierHeader() {
    std::string header(StandardHeader::kLength, '\0');
    if (NetType::readFull(input, header) < 0) {
        VORN_DEBUG(log, input.hasEnded() ? "data stream died" : "no connection");
        return false;
    }
    // A carrier that is already in place and accepts the header is kept, along with its state;
    // otherwise the header decides.
    if (delegate == nullptr || !delegate->checkHeader(header)) {
        exchangeCarrier(Carriers::chooseCarrierByHeader(header));
    }
    if (delegate == nullptr) {
        send(kUnknownProtocolBanner);
        VORN_DEBUG(log, "unrecognized protocol");
        return false;
    }
    setRoute(route.addCarrierName(delegate->getName()));
    delegate->setParameters(header);
    return true;
}

bool Protocol::defaultExpectSenderName() {
    std::array<char, sizeof(NetType::NetInt32)> length{};
    if (NetType::readFull(input, length) < 0) {
        VORN_DEBUG(log, "did not get sender name length");
        return false;
    }
    // The peer chooses this length, so it is bounded before memory is set aside: 5000 becomes
    // 1000, and 0 or a negative number becomes 1.
    std::string name(std::clamp(NetType::fromNetInt32({length.data(), length.size()}), 1, kLongestSenderName), '\0');
    if (NetType::readFull(input, name) < 0) {
        VORN_DEBUG(log, "did not get sender name");
        return false;
    }
    setRoute(route.addFromName(beforeNul(name)));
    return true;
}

// Gives -1 when the stream ends before a whole header has come, which `TcpCarrier` takes for a
// failed handshake.
int Protocol::readHeaderNumber() {
    std::string header(StandardHeader::kLength, '\0');
    if (NetType::readFull(input, header) < 0) {
        VORN_DEBUG(log, "data stream died");
        return -1;
    }
    return StandardHeader::decode(header);
}

} // namespace vorn::os::impl
