/*
 * Carries messages over UDP or multicast as numbered packets and does not ask for lost ones again:
 * a message with a gap or a damaged packet is given up whole. A writer collects bytes behind room
 * left for the header, which flush fills in before it sends. A reader gets its bytes through
 * takePacket, which checks checksum and number before a payload becomes readable. Opening resolves
 * the remote end, then opens the socket, and last sizes the buffers, which depends on
 * multicastMode. Without a socket, packets pass through the monitor hooks instead. The first read
 * makes the stream a reader, and from then on write takes nothing.
 */
#include <vorn/os/impl/DgramTwoWayStream.h>

#include "src/connection/Resolve.h"
#include "src/connection/Restarting.h"

#include <vorn/os/Environment.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>

#include <ace/OS_NS_sys_socket.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace vorn::os::impl {
namespace {

using namespace std::chrono_literals;

// Goes out as it lies in memory, with no change of byte order. The checksum covers only the
// payload behind it, and the counter is the packet's place in its message, starting at 0.
struct PacketHeader {
    std::uint32_t crc;
    std::uint32_t counter;
};
static_assert(sizeof(PacketHeader) == DgramTwoWayStream::kPacketHeaderLength);

/// The counter of a packet that only wakes a reader.
constexpr auto kInterruptCounter = static_cast<std::uint32_t>(-1);

// More than the largest datagram, so with this size none is cut short on arrival.
constexpr std::size_t kDefaultReadSize = 120000;
constexpr std::size_t kDefaultWriteSize = 60000;
constexpr int kLargestDatagram = 65507;
/// A message arrives as a burst of packets, for which the system needs room.
constexpr int kSystemBufferSize = 600000;
/// Lets the receiver keep up after a packet that is more than three quarters full.
constexpr auto kPauseAfterLongPacket = 1ms;
constexpr auto kReportInterval = 1s;

/// The number in the last of the variables that has a usable value; 0 when that value is no number.
std::optional<int> packetSizeFrom(std::initializer_list<const char*> variables) {
    // Stays empty when no variable is set, which allocate tells apart from a chosen 0: both give
    // the default sizes, but only a chosen value is logged.
    std::optional<int> chosen;
    for (const char* variable : variables) {
        const std::string text = getEnvironmentVariable(variable);
        const int size = NetType::toInt(text);
        // The comparison has to mind the sign: with a plain <=, -5 would turn into a huge unsigned
        // number and pass both tests. A size of 8 is refused, as it leaves no room for payload; 9
        // is the least accepted.
        if (size != 0 && (std::cmp_less_equal(size, sizeof(PacketHeader)) || size > kLargestDatagram)) {
            Logger::get().error("Ignoring ", variable, '=', text, ": a packet holds ", sizeof(PacketHeader) + 1, " to ",
                                kLargestDatagram, " bytes");
        } else if (!text.empty()) {
            // A later variable replaces an earlier one, even with 0. With VORN_DGRAM_SIZE=1400 and
            // VORN_UDP_SIZE=0, a UDP stream returns to the defaults of 120000 and 60000 bytes.
            chosen = size;
        }
    }
    return chosen;
}

/// The count that comes with a datagram once the system has thrown any away.
std::uint32_t overflowsOf(msghdr& message) {
    std::uint32_t count = 0;
    if (const cmsghdr* note = CMSG_FIRSTHDR(&message); note != nullptr && note->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(&count, CMSG_DATA(note), sizeof count);
    }
    return count;
}

} // namespace

bool DgramTwoWayStream::allocate(std::size_t readSize, std::size_t writeSize) {
    const Logger& log = Logger::get();
    const std::optional<int> wanted =
        packetSizeFrom({"VORN_DGRAM_SIZE", multicastMode ? "VORN_MCAST_SIZE" : "VORN_UDP_SIZE"});
    const bool preset = wanted.value_or(0) != 0;
    readBuffer.resize(preset ? *wanted : kDefaultReadSize);
    writeBuffer.resize(preset ? *wanted : kDefaultWriteSize);
    if (wanted) {
        log.info("Datagram packet size set to ", readBuffer.size());
    }
    // Sizes given by the caller win over both the environment and the defaults, separately for
    // reading and writing.
    if (readSize != 0) {
        readBuffer.resize(readSize);
        log.info("Datagram read size reset to ", readSize);
    }
    if (writeSize != 0) {
        writeBuffer.resize(writeSize);
        log.info("Datagram write size reset to ", writeSize);
    }
    // The held packet is a view into readBuffer, which the resizing above may have moved.
    heldPacket.reset();
    reset();
    return true;
}

bool DgramTwoWayStream::open(const Address& remote) { return open({kAnyInterface, 0}, remote); }

// Port 0 lets the system choose one, so the local port is asked of the socket only after the bind.
bool DgramTwoWayStream::open(const Address& local, const Address& remote) {
    const Logger& log = Logger::get();
    if (!aimAt(remote) || !socket.open(SOCK_DGRAM) || !socket.bind(local.addName(kAnyInterface))) {
        log.error("could not open datagram socket");
        socket.close();
        return false;
    }
    localAddress = Address("127.0.0.1", socket.getLocalAddress().getPort());
    VORN_DEBUG(log, "starting DGRAM entity on port number ", localAddress.getPort());
    VORN_DEBUG(log, "Update: DGRAM from ", localAddress.toString(), " to ", remoteAddress.toString());
    finishOpening();
    return true;
}

// The mode is set before anything else because finishOpening picks the packet size by it. The
// socket is left unbound, as it is only meant to send to the group.
bool DgramTwoWayStream::openMcast(const Address& group, const Address& interfaceAddress) {
    multicastMode = true;
    localAddress = interfaceAddress;
    if (!aimAt(group) || !socket.open(SOCK_DGRAM)) {
        Logger::get().error("could not open multicast datagram socket");
        return false;
    }
    // The result is not looked at: if the interface cannot be chosen, the stream still opens and
    // the system decides where the packets leave.
    if (interfaceAddress.isValid()) {
        joinMcast(group, interfaceAddress, false);
    }
    finishOpening();
    return true;
}

// A sender needs no membership and goes through one of the ordinary openings. A reader binds to
// the group and joins it on the default interface, on the named one, or on both; one success is
// enough.
bool DgramTwoWayStream::join(const Address& group, bool sender, const Address& interfaceAddress) {
    VORN_DEBUG(Logger::get(), "subscribing to mcast address ", group.toString(), " for ",
               sender ? "writing" : "reading");
    multicastMode = true;
    if (sender) {
        return interfaceAddress.isValid() ? openMcast(group, interfaceAddress) : open(group);
    }

    // Bound to the group's own address, the socket hears no other group that has the same port number; and it hears
    // its group only while it is a member, not while another socket of the machine is.
    const bool bound = aimAt(group) && socket.open(SOCK_DGRAM) && socket.bind(group);
    socket.setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
    const bool onDefault = bound && addMembership(remoteHost, INADDR_ANY);
    // A machine without a default route has no default interface, but can still join on the one that is named.
    const bool onNamed = bound && interfaceAddress.isValid() && joinMcast(group, interfaceAddress, true);
    if (!onDefault && !onNamed) {
        Logger::get().error("cannot connect to multi-cast address");
        close();
        return false;
    }
    localAddress = group;
    finishOpening();
    return true;
}

// Does one of two jobs on the named interface: joins the group there, or makes it the way out for
// packets sent. The join uses remoteHost rather than the group passed in, so aimAt must have run
// before.
bool DgramTwoWayStream::joinMcast(const Address& group, const Address& interfaceAddress, bool membership) {
    const Logger& log = Logger::get();
    log.info("multicast connection ", group.getName(), " on network interface for ", interfaceAddress.getName());
    VORN_DEBUG(log, membership ? "Trying to correct mcast membership...\n" : "Trying to correct mcast output...");
    const std::optional<sockaddr_in> interface = resolve(interfaceAddress);
    const bool done = interface && (membership ? addMembership(remoteHost, interface->sin_addr.s_addr)
                                               : socket.setOption(IPPROTO_IP, IP_MULTICAST_IF, interface->sin_addr));
    if (!done) {
        const std::error_code error(errno, std::generic_category());
        VORN_DEBUG(log, "mcast result: ", error.message());
    }
    return done;
}

// Remembers the interface of a successful join, because interrupt has to name the same pair of
// group and interface to leave again.
bool DgramTwoWayStream::addMembership(std::uint32_t group, std::uint32_t interface) {
    const bool added = socket.setOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{{group}, {interface}});
    if (added) {
        memberships.push_back(interface);
    }
    return added;
}

// Keeps host and port in network byte order, ready for a socket address. An invalid address counts
// as success and leaves the stream without a new destination; only a valid one that does not
// resolve is a failure.
bool DgramTwoWayStream::aimAt(const Address& remote) {
    remoteAddress = remote;
    const std::optional<sockaddr_in> end = resolve(remote);
    if (end) {
        remoteHost = end->sin_addr.s_addr;
        remotePort = end->sin_port;
    }
    return end || !remote.isValid();
}

void DgramTwoWayStream::finishOpening() {
    int granted = 0;
    int length = sizeof granted;
    // The alert is armed if the system refuses the size, cannot tell what it granted, or granted
    // less. It makes the first dropped message explain the system's limit.
    bufferAlertNeeded = !socket.setOption(SOL_SOCKET, SO_RCVBUF, kSystemBufferSize) ||
                        ACE_OS::getsockopt(socket.getHandle(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted),
                                           &length) != 0 ||
                        granted < kSystemBufferSize;
    // When nothing usable was reported, granted is below the wanted size, and that size serves as
    // the bound for isPastTheEnd.
    receiveRoom = static_cast<std::size_t>(std::max(granted, kSystemBufferSize));
    // Asks the system to attach its count of discarded datagrams, which takePacket compares from
    // packet to packet.
    socket.setOption(SOL_SOCKET, SO_RXQ_OVFL, 1);
    allocate();
}

// Hands out at most what is left of one packet, so a caller may get fewer bytes than it asked for.
// It gives -1 once the stream is unusable or when the next packet is rejected.
std::ptrdiff_t DgramTwoWayStream::read(Bytes block) {
    reader = true;
    if (!usable || (unread.empty() && !takePacket())) {
        return -1;
    }
    const std::size_t count = unread.copy(block.data(), block.size());
    unread.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

// Makes exactly this many bytes available in one piece. They must end where a packet ends: for 100
// bytes, packets of 60 and 40 will do, but 60 and 50 cost the message.
bool DgramTwoWayStream::gather(std::size_t length) {
    if (unread.size() < length) {
        // A copy is needed because the next packet overwrites readBuffer, where the unread bytes
        // usually lie.
        gathered = unread;
        while (gathered.size() < length) {
            if (!takePacket()) {
                return false;
            }
            gathered += unread;
        }
        unread = gathered;
    }
    if (unread.size() != length) {
        dropMessage();
        return false;
    }
    return true;
}

/// Makes the payload of the message's next packet the unread bytes.
bool DgramTwoWayStream::takePacket() {
    const std::uint32_t overflowsBefore = overflows;
    std::optional<std::string_view> packet;
    PacketHeader header{};
    do {
        // A held packet was received already and goes first. It is still intact, since nothing has
        // been received into readBuffer since.
        packet = heldPacket ? std::exchange(heldPacket, std::nullopt) : receivePacket();
        if (!usable || !packet) {
            usable = false;
            return false;
        }
        // Clearing the header keeps a packet shorter than it from being judged by bytes of the one
        // before.
        header = {};
        packet->copy(reinterpret_cast<char*>(&header), sizeof header);
    } while (header.counter == kInterruptCounter);

    // The smaller of the two lengths is used because substr throws when it starts past the end.
    const std::string_view payload = packet->substr(std::min(sizeof header, packet->size()));
    if (packet->size() < sizeof header || header.crc != NetType::crc32(payload.data(), payload.size())) {
        VORN_DEBUG(Logger::get(), "crc mismatch");
        dropMessage();
        return false;
    }
    // After an overflow, even a packet with the expected number may belong to a later message.
    if (header.counter != packetCounter || (header.counter != 0 && overflows != overflowsBefore)) {
        VORN_DEBUG(Logger::get(), "packet code broken");
        if (header.counter == 0) {
            // The packet is the start of the next message. Held back, it is taken again after
            // dropMessage has set the expected number to 0, so losing one message does not cost
            // the following one too.
            heldPacket = packet;
        }
        dropMessage();
        return false;
    }
    ++packetCounter;
    unread = payload;
    return true;
}

std::optional<std::string_view> DgramTwoWayStream::receivePacket() {
    if (socket.getHandle() < 0) {
        return ending ? std::nullopt : std::optional(receiveMonitorPacket());
    }
    return receiveDatagram();
}

std::optional<std::string_view> DgramTwoWayStream::receiveDatagram() {
    while (usable) {
        sockaddr_in origin{};
        // recvmsg overwrites lengths in the message structure, so it is built anew for every
        // datagram.
        iovec piece{readBuffer.data(), readBuffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof overflows)> notes;
        msghdr message{&origin, sizeof origin, &piece, 1, notes.data(), notes.size(), 0};
        const ssize_t count = restarting([&] { return ACE_OS::recvmsg(socket.getHandle(), &message, 0); });
        if (count < 0 || isPastTheEnd(count)) {
            break;
        }
        VORN_DEBUG(Logger::get(), multicastMode ? "MCAST" : "DGRAM", " Got ", count, " bytes");
        if (!strangersIgnored || origin.sin_addr.s_addr == remoteHost) {
            overflows = overflowsOf(message);
            return std::string_view(readBuffer.data(), count);
        }
    }
    return std::nullopt;
}

/// Once interrupted, a reader takes what had come, which an empty socket has all been taken; and no more than the
/// socket can hold, from a sender that keeps writing to it.
bool DgramTwoWayStream::isPastTheEnd(ssize_t count) {
    if (!ending) {
        return false;
    }
    // With room for 600000 bytes and packets of 60000, ten are still delivered after the
    // interruption; the eleventh brings the sum to 660000 and ends the reading.
    drained += static_cast<std::size_t>(count);
    return count == 0 || drained > receiveRoom;
}

// The packet is copied to readBuffer so that takePacket can treat it like a datagram. One that
// does not fit ends the process.
std::string_view DgramTwoWayStream::receiveMonitorPacket() {
    onMonitorInput();
    if (monitorPacket.size() > readBuffer.size()) {
        std::puts("Too big!");
        Logger::exit(1);
    }
    return {readBuffer.data(), monitorPacket.copy(readBuffer.data(), readBuffer.size())};
}

// Forgets the message in progress and reports the loss, at most about once a second. If drops come
// at 0, 0.2, 0.5 and 1.3 seconds, the first is reported as 1 and the last as 3.
void DgramTwoWayStream::dropMessage() {
    reset();
    const Logger& log = Logger::get();
    if (std::exchange(bufferAlertNeeded, false)) {
        log.error("*** Multicast/UDP packet dropped - checksum error ***");
        log.info("The UDP/MCAST system buffer limit on your system is low.");
        log.info("You may get packet loss under heavy conditions.");
        log.info("To change the limit use: systcl for Linux/FreeBSD, ndd for Solaris, no for AIX");
        return;
    }
    ++errorCount;
    const Clock::TimePoint now = clock.now();
    if (!lastReportTime || now - *lastReportTime > kReportInterval) {
        log.error("*** ", std::exchange(errorCount, 0), " datagram packet(s) dropped - checksum error ***");
        lastReportTime = now;
    }
}

void DgramTwoWayStream::write(std::string_view block) {
    // A buffer no larger than the header has no room for payload; the last condition keeps the
    // loop from running forever on it.
    while (!block.empty() && usable && !reader && writeAvailable < writeBuffer.size()) {
        // With the default size a packet takes 59992 bytes of payload. A block of 130000 sends two
        // full packets and leaves 10016 bytes waiting for flush.
        const std::size_t count = block.copy(writeBuffer.data() + writeAvailable, writeBuffer.size() - writeAvailable);
        block.remove_prefix(count);
        writeAvailable += count;
        if (writeAvailable == writeBuffer.size()) {
            flush();
        }
    }
}

void DgramTwoWayStream::flush() {
    // With no payload collected, nothing is sent and no number is used up.
    if (writeAvailable == sizeof(PacketHeader) || !usable) {
        return;
    }
    const std::string_view packet(writeBuffer.data(), std::exchange(writeAvailable, sizeof(PacketHeader)));
    const std::string_view payload = packet.substr(sizeof(PacketHeader));
    // The counter moves on even if sending fails, but then the stream is unusable anyway.
    const PacketHeader header{NetType::crc32(payload.data(), payload.size()), packetCounter++};
    std::memcpy(writeBuffer.data(), &header, sizeof header);
    if (!sendPacket(packet)) {
        usable = false;
        VORN_DEBUG(Logger::get(), "DGRAM failed to write");
    } else if (4 * packet.size() > 3 * writeBuffer.size()) {
        VORN_DEBUG(Logger::get(), "long dgrams might need a little time");
        clock.sleepFor(kPauseAfterLongPacket);
    }
}

/// A datagram leaves whole or not at all.
bool DgramTwoWayStream::sendPacket(std::string_view packet) {
    if (socket.getHandle() < 0) {
        monitorPacket = packet;
        onMonitorOutput();
        return true;
    }
    // Both values are in network byte order already, as aimAt stored them.
    const sockaddr_in remote{AF_INET, remotePort, {remoteHost}, {}};
    const ssize_t count = restarting([&] {
        return ACE_OS::sendto(socket.getHandle(), packet.data(), packet.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    });
    VORN_DEBUG(Logger::get(), multicastMode ? concat("MCAST - wrote ", count, " bytes")
                                            : concat("DGRAM - wrote ", count, " bytes to ", remoteAddress.toString()));
    return count >= 0;
}

void DgramTwoWayStream::reset() {
    unread = {};
    writeAvailable = sizeof(PacketHeader);
    packetCounter = 0;
}

// The writer's next packet is number 0 again and so opens a new message, which is where a receiver
// that lost its place can resume.
void DgramTwoWayStream::endPacket() {
    if (!reader) {
        packetCounter = 0;
    }
}

/// The datagrams that have come are still read: they may be the last that a sender wrote before it asked to be
/// dropped. A writer's sends fail from now on.
void DgramTwoWayStream::interrupt() {
    // The flag is set before the shutdown, so that a reader woken by it finds the end in
    // isPastTheEnd. Repeated calls leave the groups only once.
    if (!ending.exchange(true)) {
        VORN_DEBUG(Logger::get(), "* dgram interrupt");
        // Nothing more comes from the group, which may be given out again to another sender.
        for (const std::uint32_t interface : memberships) {
            socket.setOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, ip_mreq{{remoteHost}, {interface}});
        }
    }
    socket.shutDown();
}

void DgramTwoWayStream::close() {
    usable = false;
    socket.close();
}

} // namespace vorn::os::impl
