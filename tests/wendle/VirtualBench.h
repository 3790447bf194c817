#pragma once

#include "downloader/Connect.h"
#include "support/TempFolder.h"
#include "support/VirtualClock.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/EsdCan.h>
#include <vorn/sim/Bus.h>
#include <vorn/sim/FortelBoard.h>

#include <gmock/gmock.h>

#include <deque>
#include <set>
#include <utility>

namespace vorn::test {

/// A board that answers as a test tells it to.
struct ScriptedBoard : sim::Board {
    using Script = std::function<sim::Frames(const sim::Frame&)>;

    explicit ScriptedBoard(Script script) : script(std::move(script)) {}
    void receive(const sim::Frame& frame, sim::Frames& replies) override {
        std::ranges::copy(script(frame), std::back_inserter(replies));
    }

    Script script;
};

/// A downloader and simulated boards in virtual time, without sockets or threads: the device "ecan" leads straight to
/// the bus, on whichever net. What reaches the bus of its own accord, such as the boards' periodic frames, arrives as
/// the downloader reads or writes, in the order of the virtual time.
class VirtualBench : public testing::Test {
protected:
    VirtualBench() { dev::Drivers::get().add(new Creator(*this)); }
    ~VirtualBench() override { dev::Drivers::get().remove("ecan"); }

    /// Connects, selects every board, and forgets the traffic so far.
    void connectAndSelectAll() {
        ASSERT_EQ(wendle::connect(downloader, "ecan", 0), wendle::ConnectResult::CONNECTED);
        for (wendle::BoardInfo& board : downloader.boards()) {
            board.selected = true;
        }
        takeTrace();
    }

    /// What was sent since the last call, with the milliseconds that passed in between: "703#00 +250 703#00 +1500".
    std::string takeTrace() {
        noteTime();
        return std::exchange(trace, {});
    }

    sim::Bus bus;
    VirtualClock clock;
    TempFolder folder;
    /// The options that the device was last opened with.
    std::string options;
    /// Frames that wait to be read.
    std::deque<sim::Frame> arrivals;
    std::function<bool(const sim::Frame&)> failsToSend = [](const sim::Frame&) { return false; };
    bool failsToRead = false;
    wendle::Downloader downloader{clock};

private:
    class Device : public dev::EsdCan {
    public:
        explicit Device(VirtualBench& bench) : bench(bench) {}

        bool open(os::Searchable& config) override {
            bench.options = config.toString();
            return true;
        }
        bool canIdAdd(unsigned int id) override { return filter.insert(id).second; }

        bool canRead(dev::CanBuffer& messages, unsigned int size, unsigned int* read, bool /*wait*/) override {
            std::ranges::copy(bench.bus.framesUntil(bench.clock.now()), std::back_inserter(bench.arrivals));
            for (*read = 0; *read < size && !bench.arrivals.empty(); bench.arrivals.pop_front()) {
                if (const sim::Frame& frame = bench.arrivals.front(); filter.contains(frame.id)) {
                    dev::CanMessage& message = messages[static_cast<int>((*read)++)];
                    message.setId(frame.id);
                    message.setLen(frame.data.size());
                    std::ranges::copy(frame.data, message.getData());
                }
            }
            return !bench.failsToRead;
        }

        bool canWrite(const dev::CanBuffer& messages, unsigned int size, unsigned int* sent, bool /*wait*/) override {
            for (*sent = 0; *sent < size; ++*sent) {
                const dev::CanMessage& message = messages[static_cast<int>(*sent)];
                const sim::Frame frame{message.getId(), {message.getData(), message.getData() + message.getLen()}};
                if (bench.failsToSend(frame)) {
                    return false;
                }
                bench.noteTime();
                bench.note(frame.toString());
                std::ranges::copy(bench.bus.deliver(frame, bench.clock.now()), std::back_inserter(bench.arrivals));
            }
            return true;
        }

    private:
        VirtualBench& bench;
        std::set<unsigned int> filter;
    };

    struct Creator : dev::DriverCreatorOf<dev::EsdCan> {
        explicit Creator(VirtualBench& bench) : DriverCreatorOf("ecan", "", "VirtualBench"), bench(bench) {}
        dev::DeviceDriver* create() override { return new Device(bench); }

        VirtualBench& bench;
    };

    void note(const std::string& word) { trace += (trace.empty() ? "" : " ") + word; }

    void noteTime() {
        const auto passed =
            std::chrono::floor<std::chrono::milliseconds>(clock.now() - std::exchange(noted, clock.now()));
        if (passed.count() > 0) {
            note("+" + std::to_string(passed.count()));
        }
    }

    std::string trace;
    os::Clock::TimePoint noted;
};

} // namespace vorn::test
