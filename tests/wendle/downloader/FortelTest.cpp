/*
 * Drives the Downloader's Fortel commands against a simulated board at address 13 and compares the
 * frames sent, the waits, the results and the printed messages. The fixture's table of commands is
 * shared by several tests, which run it with a working bus, with a bus that cannot send and with
 * replies cut short. Other tests silence the simulated board and put a ScriptedBoard in front of
 * it, which slips in foreign frames or alters the replies. The last four follow autoOffset through
 * success, a channel out of reach, a board that falls silent and a caller who stops it.
 */
#include "support/Capture.h"
#include "wendle/VirtualBench.h"

namespace vorn::wendle {
namespace {

using sim::Frame;
using sim::Frames;
using test::ScriptedBoard;
using test::stdoutOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class Fortel : public test::VirtualBench {
protected:
    // The board is a member and is therefore on the bus before this runs, so connecting can find
    // it.
    void SetUp() override { connectAndSelectAll(); }

    struct Command {
        std::function<int()> run;
        std::string frame;
        /// What a reading command leaves in `value`, after the commands above it.
        int read = 0;
    };

    /// Turns the result of a command that reads into a number.
    template <typename Result>
    int readAs(int (Downloader::*command)(int, Result&), const Result& expected) {
        // The result is a local of the command's own type, and only the comparison reaches value:
        // 1 for a match, otherwise value stays as the caller left it. A table row can thus expect
        // 1 for a string or a bool.
        Result result{};
        const int status = (downloader.*command)(13, result);
        value = result == expected ? 1 : value;
        return status;
    }

    sim::FortelBoard& board = bus.add<sim::FortelBoard>(13);
    Downloader& d = downloader;
    int value = 0;
    // The order matters, as readings depend on the writes above them: the gain 2 set in one row is
    // read back in the next. Requests to board 13 go to 20D, its address in the last digit. After
    // setCurrentBias the bias is 65536 - 2399, the 16-bit negative of the calibrated reading's
    // distance from 32768. A serial fills seven bytes: "AB" is padded with zeros, "123456789"
    // loses its last two characters. A command that reads needs a nonzero `read`, since that is
    // how AShortReplyIsNoReply tells it from one that writes.
    const std::vector<Command> commands{
        {[this] { return d.openCalibration(13); }, "20D#0701"},
        {[this] { return d.getChannelValue(13, 0, false, value); }, "20D#0C0000", 32768 + 1200},
        {[this] { return d.setMatrixGain(13, 2); }, "20D#1102"},
        {[this] { return d.getMatrixGain(13, value); }, "20D#12", 2},
        {[this] { return d.getChannelValue(13, 0, true, value); }, "20D#0C0001", 32768 + 2399},
        {[this] { return d.setCurrentBias(13); }, "20D#1501"},
        {[this] { return d.getCurrentBias(13, 0, value); }, "20D#1600", 65536 - 2399},
        {[this] { return d.resetCurrentBias(13); }, "20D#1500"},
        {[this] { return d.setCalibrationBias(13); }, "20D#1301"},
        {[this] { return d.resetCalibrationBias(13); }, "20D#1300"},
        {[this] { return d.setCalibrationBias(13, 4, 0xFEDC); }, "20D#130204FEDC"},
        {[this] { return d.getCalibrationBias(13, 4, value); }, "20D#1404", 0xFEDC},
        {[this] { return d.setMatrixElement(13, 2, 5, 0x8001); }, "20D#0302058001"},
        {[this] { return d.getMatrixElement(13, 2, 5, value); }, "20D#0A0205", 0x8001},
        {[this] { return d.setOffset(13, 1, 1023); }, "20D#040103FF"},
        {[this] { return d.getOffset(13, 1, value); }, "20D#0B01", 1023},
        {[this] { return d.setFullScale(13, 3, 0x1234); }, "20D#17031234"},
        {[this] { return d.getFullScale(13, 3, value); }, "20D#1803", 0x1234},
        {[this] { return d.setSerial(13, "AB"); }, "20D#1941420000000000"},
        {[this] { return d.setSerial(13, "123456789"); }, "20D#1931323334353637"},
        {[this] { return readAs(&Downloader::getSerial, std::string("1234567")); }, "20D#1A", 1},
        {[this] { return d.saveToEeprom(13); }, "20D#09"},
        {[this] { return readAs(&Downloader::getEepromSaved, true); }, "20D#1B", 1},
    };
};

TEST_F(Fortel, EachCommandHasItsFrame) {
    for (const Command& command : commands) {
        // Cleared each time, so that a command that only writes is seen to leave it at 0.
        value = 0;
        EXPECT_EQ(command.run(), 0) << command.frame;
        // An exact match: one frame and no wait beside it.
        EXPECT_EQ(takeTrace(), command.frame);
        EXPECT_EQ(value, command.read) << command.frame;
    }
}

TEST_F(Fortel, EveryCommandFailsWhenItCannotBeSent) {
    failsToSend = [](const Frame&) { return true; };
    // The first pass fails in sending. The stopDriver at its end is what gives the second pass its
    // other message, so the two messages cannot change places.
    for (const char* message : {"ERR: Unable to send message\n", "ERR: Driver not ready\n"}) {
        for (const Command& command : commands) {
            EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(command.run(), -1); }), message) << command.frame;
        }
        // Only the start is compared, as autoOffset may print more after the failed command's own
        // message.
        EXPECT_THAT(stdoutOf([&] { EXPECT_EQ(d.autoOffset(13, 0), -1); }), StartsWith(message));
        d.stopDriver();
    }
}

TEST_F(Fortel, AShortReplyIsNoReply) {
    // Keeps the board from answering on the bus itself. Called directly through receive it still
    // produces its replies, which the scripted board then passes on shortened.
    board.silent = true;
    bus.add<ScriptedBoard>([this](const Frame& request) {
        Frames replies;
        board.receive(request, replies);
        std::ranges::for_each(replies, [](Frame& reply) { reply.data.pop_back(); });
        return replies;
    });
    for (const Command& command : commands) {
        // Commands that write succeed all the same, because they do not depend on a reply.
        EXPECT_EQ(command.run(), command.read != 0 ? -1 : 0) << command.frame;
        EXPECT_EQ(value, 0) << command.frame;
    }
}

TEST_F(Fortel, AReadingTakesTheFirstReplyToItsRequestAndPassesOverTheRest) {
    struct Case {
        const char* name;
        std::function<int()> read;
        /// What arrives after the request, before the board's own reply.
        Frames before;
    };
    const std::vector<Case> cases{
        {"other boards'",
         [this] { return d.getOffset(13, 1, value); },
         {{0x2C0, {0x0B, 1, 0, 9}}, {0x2E0, {0x0B, 1, 0, 9}}, {0x2D1, {0x0B, 1, 0, 9}}, {0x7D0, {0x0B, 1, 0, 9}}}},
        {"another channel's", [this] { return d.getOffset(13, 1, value); }, {{0x2D0, {0x0B, 0, 0, 9}}}},
        {"another command's", [this] { return d.getOffset(13, 1, value); }, {{0x2D0, {0x18, 1, 0, 9}}}},
        {"short", [this] { return d.getOffset(13, 1, value); }, {{0x2D0, {0x0B, 1, 0}}, {0x2D0, {0x0B}}}},
        {"the other mode's", [this] { return d.getChannelValue(13, 2, true, value); }, {{0x2D0, {0x0C, 2, 0, 0, 9}}}},
        {"other elements'",
         [this] { return d.getMatrixElement(13, 2, 5, value); },
         {{0x2D0, {0x0A, 5, 2, 0, 9}}, {0x2D0, {0x0A, 2, 4, 0, 9}}}},
        {"another command's", [this] { return d.getMatrixGain(13, value); }, {{0x2D0, {0x1A, 9}}}},
    };
    Frames strangers;
    board.silent = true;
    bus.add<ScriptedBoard>([&](const Frame& request) {
        // The exchange hands the foreign frames out once and leaves strangers empty, so a repeated
        // request would get the board's reply alone.
        Frames replies = std::exchange(strangers, {});
        board.receive(request, replies);
        return replies;
    });
    for (const Case& c : cases) {
        strangers = c.before;
        // The complete foreign frames carry 9 as their value. Starting from 9 as well, the test
        // fails both when such a frame is taken and when nothing is stored.
        value = 9;
        takeTrace();
        EXPECT_EQ(c.read(), 0) << c.name;
        EXPECT_NE(value, 9) << c.name;
        EXPECT_EQ(takeTrace().find('+'), std::string::npos) << c.name << ": the reply came without a wait";
    }
}

TEST_F(Fortel, AReadingPassesOverWhatWasQueuedBeforeItsRequest) {
    // A reply that came late for an earlier request looks like the answer to the next one.
    board.silent = true;
    // Runs with 1, 10 and 100 stale frames, so that dropping just one or a few of them is not
    // enough.
    for (int queued = 1; queued <= 100; queued *= 10) {
        // Board 13 replies from 2D0, and this frame matches the request in command and channel.
        // Only its arrival before the request tells it from a real answer, and as the board is
        // silent the call must fail.
        arrivals.assign(queued, {0x2D0, {0x0B, 1, 0, 9}});
        EXPECT_EQ(d.getOffset(13, 1, value), -1) << queued;
        EXPECT_EQ(value, 0) << queued;
        arrivals.assign(queued, {0x2D0, {0x1B, 1}});
        bool saved = false;
        EXPECT_EQ(d.getEepromSaved(13, saved), -1) << queued;
        EXPECT_FALSE(saved);
    }
}

TEST_F(Fortel, AutomaticOffsetsBringEveryChannelToTheTargetPastOtherReplies) {
    board.silent = true;
    bus.add<ScriptedBoard>([this](const Frame& request) {
        const auto otherChannel = static_cast<std::uint8_t>((request.data.at(1) + 1) % 6);
        // Both decoys repeat the command and hold 0x8000, which is the target 32768. Taken as a
        // reading, either would make the channel look finished at once.
        Frames replies{{0x2C0, {request.data[0], request.data[1], 0, 0x80, 0}},
                       {0x2D0, {request.data[0], otherChannel, 0, 0x80, 0}}};
        board.receive(request, replies);
        return replies;
    });
    EXPECT_EQ(d.autoOffset(13, 32768), 0);
    // Channel 5 is at the target from the start and keeps 512, which is why no 20D#0405 frame may
    // appear below.
    EXPECT_EQ(board.calibration.offsets, (sim::FortelBoard::Channels{501, 519, 481, 539, 471, 512}));
    const std::string trace = takeTrace();
    // The offset is fetched once, then each round sets it one lower, 1FF and then 1FE, waits 3 and
    // reads the channel again.
    EXPECT_THAT(trace, StartsWith("20D#0C0000 20D#0B00 20D#040001FF +3 20D#0C0000 20D#040001FE +3"));
    EXPECT_THAT(trace, Not(HasSubstr("20D#0405")));
}

TEST_F(Fortel, AChannelThatCannotReachTheTargetFailsAtTheEnd) {
    board.balance[0] = -50;
    // The step down from 0 wraps round to 1023 (3FF). The search goes on through the range and
    // gives up at 1, just before it would be back at 0. The other channels are still adjusted, and
    // the call returns -1 only after them.
    board.calibration.offsets[0] = 0;
    EXPECT_EQ(d.autoOffset(13, 32768), -1);
    EXPECT_THAT(takeTrace(), StartsWith("20D#0C0000 20D#0B00 20D#040003FF"));
    EXPECT_EQ(board.calibration.offsets, (sim::FortelBoard::Channels{1, 519, 481, 539, 471, 512}));
}

TEST_F(Fortel, AutomaticOffsetsStopWhenTheBoardFallsSilent) {
    board.fallsSilentAt = [](const Frame& frame) { return frame.startsWith(SET_OFFSET_CMD); };
    EXPECT_EQ(d.autoOffset(13, 32768), -1);
    // The reading after the first step gets no answer, so the wait runs to 1000 and the call ends
    // there. Unlike a channel out of reach, silence keeps the remaining channels from being tried.
    EXPECT_EQ(takeTrace(), "20D#0C0000 20D#0B00 20D#040001FF +3 20D#0C0000 +1000");
}

TEST_F(Fortel, AutomaticOffsetsStopBeforeTheStepThatTheCallerRefuses) {
    int steps = 0;
    // The callback is asked before each step: it allows the first and refuses the second. The
    // channel is therefore read once more, but no second offset is sent.
    const std::string printed = stdoutOf([&] { EXPECT_EQ(d.autoOffset(13, 32768, [&] { return ++steps < 2; }), -1); });
    EXPECT_THAT(printed, StartsWith("ERR: The adjustment of board 13 was stopped on channel 0"));
    EXPECT_EQ(takeTrace(), "20D#0C0000 20D#0B00 20D#040001FF +3 20D#0C0000");
}

} // namespace
} // namespace vorn::wendle
