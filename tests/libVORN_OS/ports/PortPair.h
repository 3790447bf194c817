#pragma once

#include "support/LocalNetwork.h"
#include "support/PortEquipment.h"
#include "support/Waiting.h"

#include <vorn/os/Port.h>

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <string_view>

namespace vorn::test {

/// A bottle that counts how often it has been completed.
struct Tracked : os::Bottle {
    using os::Bottle::Bottle;
    void onWriteComplete() override { ++completions; }

    std::atomic<int> completions = 0;
};

/// Keeps the message of each record.
struct Reports : os::PortReport, Journal {
    void report(const os::PortInfo& info) override { add(info.message); }
};

template <typename Action>
auto inBackground(Action action) {
    return std::async(std::launch::async, std::move(action));
}

template <typename Result>
bool isDone(const std::future<Result>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

inline void send(os::Port& port, std::string_view text) {
    os::Bottle message(text);
    EXPECT_TRUE(port.write(message));
}

inline std::string receive(os::Port& port) {
    os::Bottle message;
    return port.read(message) ? message.toString() : "nothing";
}

/// Two open ports, /out and /in, and what they may be given to work with.
class PortPair : public testing::Test {
protected:
    PortPair() {
        EXPECT_TRUE(out.open("/out"));
        EXPECT_TRUE(in.open("/in"));
    }

    /// Returns when /in knows who is at the other end.
    void connect(std::string_view carrier = "tcp") {
        ASSERT_TRUE(out.addOutput("/in", carrier));
        ASSERT_TRUE(eventually([this] {
            Reports description;
            in.getReport(description);
            return testing::Matches(testing::Contains(testing::HasSubstr("from /out")))(description.lines());
        }));
    }

    void closeBoth() {
        out.close();
        in.close();
    }

    LocalNetwork network;
    Echo echo;
    Reports reports;
    os::Port out;
    os::Port in;
};

} // namespace vorn::test
