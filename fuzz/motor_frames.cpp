// All that decodes the motor bus. The input is the number of joints, then frames of 11 bytes: identifier, length, data.

#include "support/Fuzz.h"

#include "motion/AnalogSensor.h"
#include "motion/BroadcastDecoder.h"
#include "motion/Command.h"
#include "motion/RequestTable.h"

#include <list>

using namespace vorn::dev::motion;

namespace {

// Two bytes of identifier, one of length and eight of data.
constexpr std::size_t kRecordSize = 11;
constexpr CommandCode kCodes[] = {GET_MOTION_DONE, GET_REFERENCE, GET_TORQUE_GAINS};

std::vector<Frame> framesOf(std::string_view input) {
    std::vector<Frame> frames;
    // A tail shorter than one record is dropped.
    for (; input.size() >= kRecordSize; input.remove_prefix(kRecordSize)) {
        const auto* record = reinterpret_cast<const std::uint8_t*>(input.data());
        // The identifier has its high byte first: 0x01 and 0x23 give 0x123.
        frames.push_back(Frame::from(record[0] << 8 | record[1], record[2], record + 3));
    }
    return frames;
}

// Asks each joint for every code in kCodes, so two joints make six requests, then routes the
// frames as if they were the answers. Each request must end up either answered by a fitting frame
// or failed.
void routeReplies(const BoardLayout& layout, std::span<const Frame> frames) {
    RequestTable table("fuzz");
    Transaction transaction;
    // A list never moves its elements, so the reply addresses stored in the requests stay valid
    // while more are added.
    std::list<std::pair<RequestTable::Request, Frame>> asked;
    for (int axis = 0; axis < layout.joints; ++axis) {
        for (const CommandCode code : kCodes) {
            auto& [request, reply] = asked.emplace_back();
            request = {layout.addressOf(axis), axis, code, {}, &transaction, &reply};
            table.add(request);
        }
    }
    table.route(frames);
    // Gives up the requests that no frame answered; after this the transaction may have nothing
    // pending.
    table.failAll();
    require(transaction.pending == 0);
    for (const auto& [request, reply] : asked) {
        const Frame question = Command(request.axis, request.code).addressedTo(request.address);
        // A length of zero marks a request without an answer. Any other reply must be long enough
        // for its code, come from the board that was asked, and repeat the question's first data
        // byte.
        require(reply.length == 0 || (reply.length >= replyLength(request.code) && reply.sender() == request.address &&
                                      reply.data[0] == question.data[0]));
    }
}

} // namespace

void fuzzOne(std::string_view input) {
    if (input.empty()) {
        return;
    }
    BoardLayout layout;
    // The remainder plus one keeps the count between 1 and kMaxAxes; a first byte of 0 gives one
    // joint.
    layout.joints = static_cast<std::uint8_t>(input[0]) % kMaxAxes + 1;
    layout.addresses = {1, 2, 3, 0x84, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    const std::vector<Frame> frames = framesOf(input.substr(1));

    BroadcastDecoder decoder(layout, "fuzz", {});
    decoder.decode(frames, {});
    decoder.report({}, {});
    routeReplies(layout, frames);
    for (const int format : {8, 12, 16}) {
        AnalogSensorParameters parameters;
        parameters.boardId = 13;
        parameters.format = format;
        // With a single joint this is zero, so a sensor without channels is tried as well.
        parameters.channels = layout.joints - 1;
        parameters.useCalibration = true;
        AnalogSensor sensor(parameters);
        sensor.handleFrames(frames, {});
        vorn::sig::Vector values;
        require(sensor.read(values) != AnalogSensor::STATUS_OK || std::ssize(values) == parameters.channels);
    }
}
