#pragma once

#include "support/PlainSocket.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/Contactable.h>
#include <vorn/os/Lock.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

/// Lines that several threads add to.
class Journal {
public:
    void add(std::string line) {
        const os::Lock lock(mutex);
        entries.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        const os::Lock lock(mutex);
        return entries;
    }
    std::size_t size() const { return lines().size(); }

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

/// A port's reader that does what it is given for each real message.
class ReaderOf final : public os::PortReader {
public:
    explicit ReaderOf(std::function<bool(os::ConnectionReader&)> action) : action(std::move(action)) {}

    bool read(os::ConnectionReader& connection) override { return connection.isValid() && action(connection); }

private:
    const std::function<bool(os::ConnectionReader&)> action;
};

/// A port's reader that keeps the text of each bottle, and sends the bottle back to a sender who wants a reply.
class Echo final : public os::PortReader, public Journal {
public:
    bool read(os::ConnectionReader& connection) override {
        os::Bottle message;
        if (!message.read(connection)) {
            return false;
        }
        add(message.toString());
        os::ConnectionWriter* const reply = connection.getWriter();
        return reply == nullptr || message.write(*reply);
    }
};

/// Holds up the threads that pass it until it is opened.
class Gate {
public:
    void pass() {
        os::WaitLock lock(mutex);
        ++arrivals;
        opened.wait(lock, [this] { return isOpen; });
    }
    void open() {
        const os::Lock lock(mutex);
        isOpen = true;
        opened.notify_all();
    }
    bool isReached() const { return arrivals > 0; }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
    std::atomic<int> arrivals = 0;
};

/// Connects to a port as a person at a terminal would, and reads the greeting.
inline PlainSocket typeTo(const os::Contactable& port, const std::string& ownName = "person",
                          const std::string& header = "CONNECT ") {
    PlainSocket terminal = PlainSocket::connectTo(port.where().getPort());
    terminal.send(header + ownName + "\r\n");
    terminal.receiveThrough("\r\n");
    return terminal;
}

} // namespace vorn::test
