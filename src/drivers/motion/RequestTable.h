#pragma once

#include "motion/Frame.h"
#include "motion/MotorProtocol.h"

#include <vorn/os/Clock.h>

#include <condition_variable>
#include <span>
#include <string>
#include <vector>

namespace vorn::dev::motion {

/// The requests that one caller waits for. It lives on the caller's stack.
struct Transaction {
    /// The caller's number in the `ThreadPool`.
    int thread = 0;
    int pending = 0;
    bool failed = false;
    /// Notified when `pending` reaches 0.
    std::condition_variable finished{};
};

/// The requests that have been sent and not yet answered, oldest first.
/// One mutex guards the table and its transactions.
class RequestTable {
public:
    struct Request {
        int address;
        int axis;
        CommandCode code;
        os::Clock::TimePoint deadline;
        Transaction* transaction;
        /// Where the reply is to be put.
        Frame* reply;
    };

    /// `label` begins each line that is printed.
    explicit RequestTable(std::string label) : label(std::move(label)) {}

    void add(const Request& request);

    /// Hands each reply among the frames to the oldest request for it. One too short for its fields is no reply.
    void route(std::span<const Frame> frames);

    /// Fails the requests whose deadline has come by `time`. Route all that had arrived by then first.
    void expire(os::Clock::TimePoint time);

    void failAll();

private:
    void route(const Frame& reply);

    std::string label;
    std::vector<Request> requests;
};

} // namespace vorn::dev::motion
