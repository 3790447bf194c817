/*
 * Accepts one connection at a time on its own thread, cuts the incoming bytes into lines, records
 * each and writes back what the script answers. The port is known before the thread starts, and a
 * failed accept ends the thread.
 */
#include "support/LineServer.h"

#include <vorn/os/Lock.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <gtest/gtest.h>

namespace vorn::test {

LineServer::LineServer(Script script) : script(std::move(script)) {
    EXPECT_TRUE(acceptor.open(0));
    place = {"127.0.0.1", acceptor.getLocalAddress().getPort()};
    thread = std::jthread([this] { serve(); });
}

std::vector<std::string> LineServer::heard() const {
    const os::Lock lock(mutex);
    return lines;
}

void LineServer::serve() {
    while (true) {
        os::impl::SocketTwoWayStream client;
        if (client.open(acceptor) < 0) {
            return;
        }
        std::string line;
        for (int byte = client.read(); byte >= 0; byte = client.read()) {
            if (byte != '\n') {
                line += static_cast<char>(byte);
                continue;
            }
            {
                // Recorded before the answer goes out, so a client that has its reply finds the
                // line in `heard()`. The lock is released before the script runs.
                const os::Lock lock(mutex);
                lines.push_back(line);
            }
            const Answer answer = script(line);
            client.write(answer.bytes);
            if (answer.hangUp) {
                break;
            }
            line.clear();
        }
    }
}

} // namespace vorn::test
