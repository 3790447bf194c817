// The simulated bus in virtual time: what its boards and its other computers put on it, and when.

#include <vorn/sim/Bus.h>
#include <vorn/sim/FortelBoard.h>

#include <gmock/gmock.h>

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using TimePoint = Bus::TimePoint;

/// As `Frame::toString` writes them, with a blank between two.
std::string listed(const Frames& frames) {
    std::string text;
    for (const Frame& frame : frames) {
        text += (text.empty() ? "" : " ") + frame.toString();
    }
    return text;
}

Frame frame(std::string_view text) { return Frame::fromString(text).value(); }

constexpr std::string_view kSerial = "2D0#1A534E3030310000";
constexpr std::string_view kGain = "2D0#1201";

TEST(Bus, WhatABoardSendsLateOrTwiceComesInTimeOrderBeforeLaterFrames) {
    Bus bus;
    auto& late = bus.add<FortelBoard>(13);
    late.replyDelay = 3ms;
    late.repeatDelay = 2ms;
    auto& prompt = bus.add<FortelBoard>(14);
    const TimePoint start = TimePoint() + 1s;

    EXPECT_EQ(listed(bus.deliver(frame("20D#1A"), start)), "") << "the answer is on its way";
    EXPECT_EQ(listed(bus.deliver(frame("20E#12"), start + 1ms)), "2E0#1201");
    EXPECT_EQ(bus.nextDue(), start + 3ms);
    EXPECT_EQ(listed(bus.framesUntil(start + 3ms)), kSerial);
    EXPECT_EQ(listed(bus.deliver(frame("20D#12"), start + 4ms)), "");
    // The second serial, due at 5 ms, comes ahead of the prompt answer at 6 ms; the gain at 7 ms and again at 9.
    EXPECT_EQ(listed(bus.deliver(frame("20E#12"), start + 6ms)), std::string(kSerial) + " 2E0#1201");
    EXPECT_EQ(listed(bus.framesUntil(start + 20ms)), std::string(kGain) + " " + std::string(kGain));
    EXPECT_EQ(bus.nextDue(), TimePoint::max());
    EXPECT_EQ(bus.heard().size(), 4U);
    EXPECT_EQ(prompt.heard.at(0x12), 2) << "each board heard every request";

    // A board that writes a block acknowledges it when it is written, and that too comes again.
    TimePoint now = start + 20ms;
    late.writeTime = 6ms;
    EXPECT_EQ(bus.nextDue(), TimePoint::max()) << "nothing is written yet";
    late.clock = [&now] { return now; };
    late.state = FlashBoard::State::LOADING;
    for (const std::string_view each : {"70F#01010000000000", "70F#03AA"}) {
        EXPECT_EQ(listed(bus.deliver(frame(each), now)), "");
    }
    EXPECT_EQ(bus.nextDue(), now + late.writeTime);
    // Written at 26 ms, sent at 29 ms and again at 31 ms, each seen by the first step at or after its time.
    std::vector<std::pair<std::string, std::chrono::microseconds>> acknowledgements;
    for (; now < start + 40ms; now += 700us) {
        for (const Frame& each : bus.framesUntil(now)) {
            acknowledgements.emplace_back(each.toString(), std::chrono::floor<std::chrono::microseconds>(now - start));
        }
    }
    EXPECT_THAT(acknowledgements, ElementsAre(std::pair("7D0#0301", 29100us), std::pair("7D0#0301", 31200us)));
    EXPECT_EQ(late.flash.at(0), 0xAA);

    // And only what the board's filter picks comes again.
    late.repeats = [](const Frame& sent) { return sent.startsWith(3); };
    EXPECT_EQ(listed(bus.deliver(frame("70F#0200000000"), now)), "");
    EXPECT_EQ(listed(bus.framesUntil(now + 20ms)), "7D0#0201");
}

TEST(Bus, AnotherComputersFramesReachTheBoardsAtItsRateAndDrawTheirAnswers) {
    Bus bus;
    auto& board = bus.add<FortelBoard>(13);
    board.replyDelay = 1500us;
    Bus::Sender& sender = bus.addSender({frame("20D#1A"), frame("20D#12")}, 1000);
    const TimePoint start = TimePoint() + 1s;

    EXPECT_THAT(bus.framesUntil(start), IsEmpty()) << "it starts now";
    EXPECT_EQ(bus.nextDue(), start + 1ms);
    EXPECT_EQ(listed(bus.framesUntil(start + 5ms)), "20D#1A 20D#12 " + std::string(kSerial) + " 20D#1A " +
                                                        std::string(kGain) + " 20D#12 " + std::string(kSerial) +
                                                        " 20D#1A");
    EXPECT_THAT(bus.heard(), IsEmpty()) << "what a program sent, and that alone";
    EXPECT_EQ(board.heard.at(0x1A), 3);

    // Held up for a second, it sends what fits in the lag that the bus allows, not a burst of a thousand.
    const Frames caughtUp = bus.framesUntil(start + 1005ms);
    EXPECT_EQ(std::ranges::count_if(caughtUp, [](const Frame& each) { return each.id == 0x20D; }), 11)
        << "from 995 ms to 1005 ms";

    const auto held = bus.lock();
    sender.perSecond = 0;
    EXPECT_EQ(listed(bus.framesUntil(start + 2s)), std::string(kSerial) + " " + std::string(kGain))
        << "what was on its way still comes";
    EXPECT_EQ(bus.nextDue(), TimePoint::max());
}

TEST(FortelBoard, StopsAnsweringACommandAfterItsAnswersAndCanBeGivenItBack) {
    Bus bus;
    auto& board = bus.add<FortelBoard>(13);
    board.answersLeft = {{0x16, 2}, {0x1A, 0}};
    board.unanswered = {0x12};
    const auto ask = [&](std::string_view request) { return listed(bus.deliver(frame(request), TimePoint())); };
    EXPECT_EQ(ask("20D#1600"), "2D0#16000000");
    EXPECT_EQ(ask("20D#1601"), "2D0#16010000");
    EXPECT_EQ(ask("20D#1602"), "") << "its third request is heard and not answered";
    EXPECT_EQ(ask("20D#1A"), "");
    EXPECT_EQ(ask("20D#12"), "");
    EXPECT_EQ(ask("20D#0B00"), "2D0#0B000200");
    EXPECT_EQ(board.heard.at(0x16), 3);

    board.unanswered.clear();
    EXPECT_EQ(ask("20D#1600"), "2D0#16000000");
    EXPECT_EQ(ask("20D#1A"), kSerial);
}

TEST(Frame, ReadsStandardDataFramesAsTheyAreWritten) {
    for (const std::string_view text : {"70F#0102", "7FF#", "000#00", "12#0102030405060708"}) {
        const auto read = Frame::fromString(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->toString(), std::string(3 - std::min<std::size_t>(text.find('#'), 3), '0') + std::string(text));
    }
    for (const std::string_view text : {"", "70F", "#01", "800#", "1000#", "70F#1", "70F#010203040506070809", "70F#GG",
                                        "+7F#", "70F#+1", "70F#01 "}) {
        EXPECT_FALSE(Frame::fromString(text)) << text;
    }
}

} // namespace
} // namespace vorn::sim
