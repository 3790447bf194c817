#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/SocketAcceptor.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

/// Plays the far end of a text protocol: it serves one TCP connection after another, line by line, on a thread of its
/// own, and keeps what it hears.
class LineServer {
public:
    struct Answer {
        std::string bytes;
        bool hangUp = false;
    };
    /// Is given each line as it came, without its line feed.
    using Script = std::function<Answer(const std::string& line)>;

    explicit LineServer(Script script);
    ~LineServer() { acceptor.close(); }

    const os::impl::Address& address() const { return place; }
    std::vector<std::string> heard() const;

private:
    void serve();

    const Script script;
    os::impl::SocketAcceptor acceptor;
    os::impl::Address place;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::jthread thread;
};

} // namespace vorn::test
