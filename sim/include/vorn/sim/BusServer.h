#pragma once

#include <vorn/sim/Bus.h>

#include <deque>
#include <list>
#include <string>
#include <thread>

namespace vorn::sim {

/// Runs a bus in real time, on a thread of its own, for programs that use the CAN access layer. As on a wire, each
/// program also hears what the others send. Destroying it takes the bus away from them. Any thread may call it.
class BusServer {
public:
    explicit BusServer(Bus& bus) : bus(bus) {}
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // One of these two, once. On failure `errno` says why.
    /// Becomes net `net` of the programs whose VORN_CAN_DIR is `folder`.
    [[nodiscard]] bool listen(const std::string& folder, int net = 0);
    /// Puts the boards on a SocketCAN interface.
    [[nodiscard]] bool attach(const std::string& interface);

    /// Sends frames, as if from a board, to the programs that have opened the net.
    void send(const Frames& frames);
    /// Whether some program has not yet made room for all that was sent to it.
    bool hasBacklog() const;

private:
    struct Peer {
        int socket;
        /// What the socket has had no room for.
        std::deque<Frame> backlog;
    };

    void serve(const std::stop_token& stop);
    void waitForTraffic();
    // With the bus's lock held.
    void acceptPeers();
    bool readFrom(Peer& peer);
    void post(const Frames& frames, const Peer* sender = nullptr);

    Bus& bus;
    std::string path;
    int listener = -1;
    std::list<Peer> peers;
    std::jthread thread;
};

} // namespace vorn::sim
