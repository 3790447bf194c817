#include "motion/RequestTable.h"

#include <algorithm>
#include <cstdio>

namespace vorn::dev::motion {
namespace {

void settle(Transaction& transaction, bool answered) {
    transaction.failed = transaction.failed || !answered;
    if (--transaction.pending == 0) {
        transaction.finished.notify_one();
    }
}

} // namespace

void RequestTable::add(const Request& request) {
    requests.push_back(request);
    ++request.transaction->pending;
}

void RequestTable::route(std::span<const Frame> frames) {
    // With nothing asked, the replies are some other master's and not worth a warning.
    if (requests.empty()) {
        return;
    }
    for (const Frame& frame : frames) {
        if (frame.messageClass() == CAN_CLASS_MOTOR && frame.length > 0) {
            route(frame);
        }
    }
}

void RequestTable::route(const Frame& reply) {
    const int channel = (reply.data[0] & kSecondAxis) != 0 ? 1 : 0;
    const int code = reply.data[0] & ~kSecondAxis;
    const auto request = std::ranges::find_if(requests, [&](const Request& candidate) {
        return candidate.address == reply.sender() && candidate.axis % kAxesPerBoard == channel &&
               candidate.code == code;
    });
    if (request == requests.end()) {
        std::fputs("Received message but no threads waiting for it\n", stderr);
    } else if (reply.length >= replyLength(request->code)) {
        *request->reply = reply;
        settle(*request->transaction, true);
        requests.erase(request);
    }
}

void RequestTable::expire(os::Clock::TimePoint time) {
    const auto isDue = [time](const Request& request) { return request.deadline <= time; };
    for (const Request& request : requests) {
        if (isDue(request)) {
            std::fprintf(stderr, "%s thread:%d msg:%d joint:%d timed out\n", label.c_str(), request.transaction->thread,
                         request.code, request.axis);
            settle(*request.transaction, false);
        }
    }
    std::erase_if(requests, isDue);
}

void RequestTable::failAll() {
    for (const Request& request : requests) {
        settle(*request.transaction, false);
    }
    requests.clear();
}

} // namespace vorn::dev::motion
