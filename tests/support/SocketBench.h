#pragma once

#include "support/TempFolder.h"

#include <vorn/sim/BusServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vorn::test {

/// A simulated bus, in real time, that is net `net` for this process and the programs it starts. Link with `sim`.
struct SocketBench {
    explicit SocketBench(int net = 0) {
        setenv("VORN_CAN_DIR", folder.path().c_str(), 1);
        EXPECT_TRUE(server->listen(folder.path(), net));
    }

    TempFolder folder;
    sim::Bus bus;
    /// Reset it to take the bus away.
    std::optional<sim::BusServer> server{bus};
};

} // namespace vorn::test
