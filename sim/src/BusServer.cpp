#include <vorn/sim/BusServer.h>

#include <linux/can.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorn::sim {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

/// How often broadcasts and backlogs are seen to. Requests are answered at once, and what the boards send late or
/// again, and the other computers' frames, when they are due.
constexpr std::chrono::microseconds kTick(1000);

/// A program that is this far behind has stopped reading, and misses what follows.
constexpr std::size_t kMaxBacklog = 1 << 18;

bool transmit(int socket, const Frame& frame) {
    can_frame packet{};
    packet.can_id = frame.id;
    // A test may claim more bytes than a frame can carry.
    packet.can_dlc = static_cast<std::uint8_t>(frame.data.size());
    std::copy_n(frame.data.begin(), std::min(frame.data.size(), sizeof packet.data), packet.data);
    return ::send(socket, &packet, sizeof packet, MSG_NOSIGNAL) == sizeof packet;
}

/// Removes the socket at the address when no bench listens there any more, as after one that was killed. Leaves
/// anything else, and sets `errno` to EADDRINUSE when it does.
bool removeIfAbandoned(const sockaddr_un& address) {
    struct stat file {};
    bool abandoned = false;
    if (lstat(address.sun_path, &file) == 0 && S_ISSOCK(file.st_mode)) {
        const int probe = socket(AF_UNIX, SOCK_SEQPACKET | kSocketFlags, 0);
        abandoned =
            connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
        close(probe);
    }
    if (!abandoned || unlink(address.sun_path) != 0) {
        errno = EADDRINUSE;
        return false;
    }
    return true;
}

} // namespace

BusServer::~BusServer() {
    thread = {};
    for (const Peer& peer : peers) {
        close(peer.socket);
    }
    if (listener >= 0) {
        close(listener);
    }
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

bool BusServer::listen(const std::string& folder, int net) {
    const std::string wanted = folder + "/can" + std::to_string(net);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (wanted.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    wanted.copy(address.sun_path, wanted.size());
    listener = socket(AF_UNIX, SOCK_SEQPACKET | kSocketFlags, 0);
    const auto bound = [&] { return bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0; };
    if (!(bound() || (errno == EADDRINUSE && removeIfAbandoned(address) && bound())) ||
        ::listen(listener, SOMAXCONN) != 0) {
        return false;
    }
    path = wanted;
    thread = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    return true;
}

bool BusServer::attach(const std::string& interface) {
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    if (address.can_ifindex == 0) {
        return false;
    }
    const int wire = socket(PF_CAN, SOCK_RAW | kSocketFlags, CAN_RAW);
    if (wire < 0) {
        return false;
    }
    peers.push_back({wire, {}});
    if (bind(wire, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    thread = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    return true;
}

void BusServer::send(const Frames& frames) {
    const auto held = bus.lock();
    acceptPeers();
    post(frames);
}

bool BusServer::hasBacklog() const {
    const auto held = bus.lock();
    return std::ranges::any_of(peers, [](const Peer& peer) { return !peer.backlog.empty(); });
}

void BusServer::serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        waitForTraffic();
        const auto held = bus.lock();
        acceptPeers();
        for (auto peer = peers.begin(); peer != peers.end();) {
            if (readFrom(*peer)) {
                ++peer;
            } else {
                close(peer->socket);
                peer = peers.erase(peer);
            }
        }
        post(bus.framesUntil(std::chrono::steady_clock::now()));
    }
}

void BusServer::waitForTraffic() {
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    auto wait = kTick;
    {
        const auto held = bus.lock();
        for (const Peer& peer : peers) {
            watched.push_back({peer.socket, POLLIN, 0});
        }
        const auto due = std::chrono::ceil<std::chrono::microseconds>(bus.nextDue() - std::chrono::steady_clock::now());
        wait = std::clamp(due, std::chrono::microseconds{}, kTick);
    }
    const timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(wait).count())};
    ppoll(watched.data(), watched.size(), &timeout, nullptr);
}

void BusServer::acceptPeers() {
    for (int socket = 0; (socket = accept4(listener, nullptr, nullptr, kSocketFlags)) >= 0;) {
        peers.push_back({socket, {}});
    }
}

bool BusServer::readFrom(Peer& peer) {
    can_frame packet{};
    ssize_t size = 0;
    // A program that leaves with frames unread is reported as a reset, ahead of the last frames that it sent.
    while ((size = recv(peer.socket, &packet, sizeof packet, 0)) > 0 || (size < 0 && errno == ECONNRESET)) {
        if (size == sizeof packet) {
            const Frame frame{packet.can_id, {packet.data, packet.data + std::min<int>(packet.can_dlc, CAN_MAX_DLEN)}};
            const auto now = std::chrono::steady_clock::now();
            acceptPeers(); // Whoever connected before this was sent must hear it.
            post(bus.framesUntil(now));
            post({frame}, &peer);
            post(bus.deliver(frame, now));
        }
    }
    return size < 0 && errno == EAGAIN;
}

void BusServer::post(const Frames& frames, const Peer* sender) {
    for (Peer& peer : peers) {
        if (&peer != sender && peer.backlog.size() < kMaxBacklog) {
            peer.backlog.insert(peer.backlog.end(), frames.begin(), frames.end());
        }
        while (!peer.backlog.empty() && transmit(peer.socket, peer.backlog.front())) {
            peer.backlog.pop_front();
        }
    }
}

} // namespace vorn::sim
