/*
 * Checks how the downloader finds boards, reads their texts and serial numbers, and changes their
 * addresses and information. Simulated and scripted boards answer on the bench's bus, and the
 * tests compare the resulting list, the printed messages and the trace of what was sent. The trace
 * mixes frames, as id#data in hex, with the milliseconds between them, so it fixes the order and
 * the timing of the requests too. Taking it also empties it, so a test takes it before the step
 * whose traffic matters.
 */
#include "support/Capture.h"
#include "wendle/VirtualBench.h"

#include <vorn/os/impl/Text.h>

namespace vorn::wendle {
namespace {

using sim::FlashBoard;
using sim::Frame;
using sim::Frames;
using test::ScriptedBoard;
using test::stdoutOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

class Discovery : public test::VirtualBench {
protected:
    // One row for each board: address, type, release, version in hex, build, serial, status and
    // additional information. An empty field leaves two bars side by side.
    std::vector<std::string> table() const {
        std::vector<std::string> rows;
        for (const BoardInfo& board : downloader.boards()) {
            rows.push_back(os::impl::formatted("%d|%s|%d|%X|%d|%s|%s|%s", board.address, boardTypeText(board.type),
                                               board.release, board.version, board.build, board.serial.c_str(),
                                               boardStatusText(board.status), board.additionalInfo.c_str()));
        }
        return rows;
    }
};

TEST_F(Discovery, ListsTheBoardsWithTheirTexts) {
    auto& old = bus.add<FlashBoard>(9, BOARD_KELV_OLD);
    // A board that reports no build is listed with build 0.
    old.build.reset();
    old.additionalInfo = "left arm";
    auto& fortel = bus.add<sim::FortelBoard>(13);
    fortel.calibration.serial = "1234567";
    // Exactly 32 characters, which fill all eight parts of four.
    fortel.additionalInfo = "abcdefghijklmnopqrstuvwxyz012345";
    // No board type has the number 9, so its text is UNKNOWN.
    bus.add<FlashBoard>(15, 9);

    EXPECT_THAT(stdoutOf([&] { EXPECT_EQ(connect(downloader, "ecan", 3), ConnectResult::CONNECTED); }),
                EndsWith("\nCONNECTED: 3 Boards found\n"));
    EXPECT_EQ(options, "(CanDeviceNum 3) (CanRxQueue 64) (CanRxTimeout 2000) (CanTxQueue 64) (CanTxTimeout 2000) "
                       "(device ecan)");
    // The discovery goes to 70F, which is also the id for requests to board 15: the first byte, FF
    // or 0C, tells the two apart. Each board is then asked for its text at 0x700 plus its address,
    // and only the Fortel at 13 for its serial, at 20D.
    EXPECT_EQ(takeTrace(), "+2000 70F#FF +1300 709#0C +10 70D#0C +10 70F#0C +20 20D#1A +20");
    EXPECT_THAT(table(), ElementsAre("9|Kelv OLD (DSP)|1|2A|0||RUNNING|left arm",
                                     "13|Fortel (DSPIC)|1|2A|7|1234567|RUNNING|abcdefghijklmnopqrstuvwxyz012345",
                                     "15|UNKNOWN|1|2A|7||RUNNING|"));
}

TEST_F(Discovery, IgnoresWhatIsNotTheAnswer) {
    bus.add<ScriptedBoard>([](const Frame& request) {
        if (request.startsWith(0xFF)) {
            // Only the last of these replies counts: address 3 with type 1, release 2 and version
            // 3. The others have the wrong class, the wrong length or an id that is no multiple of
            // 16.
            Frames replies(200, {0x230, {1}});
            // Frames of the answer's shape on the sensor classes, as a board that streams may send, are not answers.
            replies.insert(replies.end(), {{0x740, {0xFF, 1, 2}},
                                           {0x7FF, {0xFF, 1, 2, 3}},
                                           {0x250, {0xFF, 1, 2, 3}},
                                           {0x6B0, {0xFF, 1, 2, 3, 4}},
                                           {0x730, {0xFF, 1, 2, 3}}});
            return replies;
        }
        // The parts arrive as 1 and then 0, and are joined by their number into "abcdefgh". The
        // rest must leave no trace: frames of another address or class, a part 8 beyond the last
        // part 7, and a part 2 of three characters. Part 3 is whole, but the text ends at the gap
        // before it.
        return Frames{{0x730, {0x0C, 1, 'e', 'f', 'g', 'h'}}, {0x730, {0x0C, 0, 'a', 'b', 'c', 'd'}},
                      {0x740, {0x0C, 0, 'x', 'x', 'x', 'x'}}, {0x230, {0x0C, 0, 'x', 'x', 'x', 'x'}},
                      {0x730, {0x0C, 8, 'x', 'x', 'x', 'x'}}, {0x730, {0x0C, 2, 'x', 'x', 'x'}},
                      {0x730, {0x0C, 3, 'x', 'x', 'x', 'x'}}};
    });
    connectAndSelectAll();
    EXPECT_THAT(table(), ElementsAre("3|Zelt (PIC)|2|3|0||RUNNING|abcdefgh"));
}

TEST_F(Discovery, TakesEveryBoardThatAnswersInTheSecondOfTheFirstBesideAnotherComputer) {
    using namespace std::chrono_literals;
    // Late enough to arrive while the downloader reads, among the other computer's frames, as from a deep queue.
    constexpr auto kLate = 400ms;
    for (int address = 1; address <= 9; ++address) {
        // Board 1 answers after 400 ms and board 9 after 412 ms.
        bus.add<FlashBoard>(address, BOARD_ORLA).replyDelay = kLate + 1500us * (address - 1);
    }
    // Board 10 answers 800 ms after the first and is listed; board 11 answers 1100 ms after it and
    // is too late. That makes the 10 rows expected below.
    bus.add<FlashBoard>(10, BOARD_ORLA).replyDelay = kLate + 800ms;
    bus.add<FlashBoard>(11, BOARD_ORLA).replyDelay = kLate + 1100ms;
    for (const double rate : {0.0, 2000.0, 8000.0}) {
        SCOPED_TRACE(rate);
        auto& sender = bus.addSender({{0x20E, {0x0C, 0}}, {0x20E, {0x1A}}}, rate);
        EXPECT_EQ(connect(downloader, "ecan", 0), ConnectResult::CONNECTED);
        EXPECT_EQ(table().size(), 10U);
        EXPECT_THAT(table(), testing::Each(EndsWith("|RUNNING|")));
        // The senders stay on the bus, so this one is silenced before the next round adds its own.
        sender.perSecond = 0;
    }
}

TEST_F(Discovery, ABoardsTextIsTakenPastOtherTrafficAndEndsWithItsLastPart) {
    // Makes a board that sends the given parts in that order, each behind 20 frames of the same
    // shape from address 4. Part 0 is "aaaa", part 1 "eeee", and so on in steps of four letters up
    // to part 7, where 'a' + 28 is '}'.
    const auto answering = [](int address, const std::vector<int>& parts) {
        const auto id = static_cast<std::uint32_t>(0x700 + 16 * address);
        return [=](const Frame& request) {
            if (request.id == 0x70F && request.startsWith(0xFF)) {
                return Frames{{id, {0xFF, 1, 2, 3}}};
            }
            if (request.id != 0x700U + address || !request.startsWith(0x0C)) {
                return Frames{};
            }
            // For address 3 this is 0x230: the right address in the wrong class.
            Frames replies(100, {id - 0x500, {0x0C, 0, 'x', 'x', 'x', 'x'}});
            for (const int part : parts) {
                replies.insert(replies.end(), 20, {0x740, {0x0C, static_cast<std::uint8_t>(part), 'x', 'x', 'x', 'x'}});
                const auto letter = static_cast<std::uint8_t>('a' + 4 * part);
                replies.push_back({id, {0x0C, static_cast<std::uint8_t>(part), letter, letter, letter, letter}});
            }
            return replies;
        };
    };
    // All eight parts, the last first; and a board that sends only two of them.
    bus.add<ScriptedBoard>(answering(3, {7, 6, 5, 4, 3, 2, 1, 0}));
    bus.add<ScriptedBoard>(answering(5, {1, 0}));
    connectAndSelectAll();
    EXPECT_THAT(table(), ElementsAre(EndsWith("|aaaaeeeeiiiimmmmqqqquuuuyyyy}}}}"), EndsWith("|aaaaeeee")));
    EXPECT_EQ(downloader.discoverBoards(), 0);
    // Board 3 sends all eight parts, and the next request follows after 10 ms. Board 5 sends two,
    // and the downloader waits 1030 ms for more.
    EXPECT_EQ(takeTrace(), "70F#FF +1300 703#0C +10 705#0C +1030");
}

TEST_F(Discovery, AFortelsSerialIsItsAnswerToTheRequest) {
    // Another board answers another computer first; and a serial from before the request is still queued.
    bus.add<ScriptedBoard>([](const Frame& request) {
        // 20D#1A is the serial request to board 13, and 2E0 is an answer from address 14, which
        // must not be taken for it.
        return request == Frame{0x20D, {0x1A}} ? Frames{{0x2E0, {0x1A, 'o', 't', 'h', 'e', 'r', '1', '4'}}} : Frames{};
    });
    bus.add<sim::FortelBoard>(13).calibration.serial = "1234567";
    bus.add<ScriptedBoard>([](const Frame& request) {
        Frames replies;
        if (request == Frame{0x70D, {0x0C}}) {
            // The text request comes before the serial request, so this serial from address 13 is
            // in the queue too early. The 64 frames ahead of it are as many as the CanRxQueue
            // option allows.
            replies.assign(64, {0x2E0, {1}});
            replies.push_back({0x2D0, {0x1A, 'e', 'a', 'r', 'l', 'i', 'e', 'r'}});
        }
        return replies;
    });
    connectAndSelectAll();
    EXPECT_THAT(table(), ElementsAre(HasSubstr("|1234567|")));
}

TEST_F(Discovery, TakesNoAnswerQueuedBeforeItsRequest) {
    bus.add<FlashBoard>(3, BOARD_ZELT);
    connectAndSelectAll();
    // Answers to another computer's discovery: one of a board that has since been switched off, and one of board 3.
    arrivals.insert(arrivals.end(), {{0x750, {0xFF, 1, 2, 3}}, {0x730, {0xFF, 1, 2, 3}}});
    EXPECT_EQ(downloader.discoverBoards(), 0);
    EXPECT_THAT(table(), ElementsAre(StartsWith("3|Zelt (PIC)|")));
}

TEST_F(Discovery, AFailureKeepsTheList) {
    auto& board = bus.add<FlashBoard>(3, BOARD_ZELT);
    bool isBusy = false;
    bus.add<ScriptedBoard>([&isBusy](const Frame& request) {
        // 6401 frames, one more than 100 reads of 64 can take.
        return isBusy && request.startsWith(0xFF) ? Frames(100 * 64 + 1, {0x230, {1}}) : Frames{};
    });
    connectAndSelectAll();
    // Each call expects -1 and gives back the printed message.
    const auto failure = [&] { return stdoutOf([&] { EXPECT_EQ(downloader.discoverBoards(), -1); }); };

    board.silent = true;
    EXPECT_EQ(failure(), "ERR: No answers\n");
    isBusy = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(failure(), "ERR: No Boards found\n");
        // The downloader gives up after 6400 frames and leaves one. The second attempt also ends
        // with one and not two, so the leftover was dropped before the new request.
        EXPECT_EQ(arrivals.size(), 1);
    }
    isBusy = false;
    board.silent = false;
    failsToRead = true;
    EXPECT_EQ(failure(), "ERR: No answers\n");
    // Reading still fails here too, so the message shows that the failed send is reported first.
    failsToSend = [](const Frame&) { return true; };
    EXPECT_EQ(failure(), "ERR: Unable to send message\n");
    downloader.stopDriver();
    EXPECT_EQ(failure(), "ERR: Driver not ready\n");
    // The board found at the start is still listed after all these failures, even with the driver
    // stopped.
    EXPECT_EQ(table().size(), 1);

    EXPECT_EQ(connect(downloader, "ecan", 0), ConnectResult::NO_BOARDS);
    EXPECT_FALSE(downloader.isConnected());
    EXPECT_EQ(connect(downloader, "pcan", 0), ConnectResult::DRIVER_FAILED);
}

TEST_F(Discovery, AnAddressChangeGoesToTheClassOfTheType) {
    bus.add<FlashBoard>(3, BOARD_KELV_SYLK);
    bus.add<FlashBoard>(4, BOARD_PELLIS);
    connectAndSelectAll();

    EXPECT_EQ(downloader.changeAddress(3, 5, BOARD_KELV_SYLK), 0);
    // The id is the class of the type plus the old address, and the data is 32 and the new
    // address: class 0x000 for this type, 0x200 for the next. A new discovery follows 500 ms
    // later, which is how the list gets the new address.
    EXPECT_THAT(takeTrace(), StartsWith("003#3205 +500 70F#FF"));
    EXPECT_EQ(downloader.changeAddress(4, 12, BOARD_PELLIS), 0);
    EXPECT_THAT(takeTrace(), StartsWith("204#320C +500 70F#FF"));
    EXPECT_THAT(table(), ElementsAre(StartsWith("5|"), StartsWith("12|")));

    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(downloader.changeAddress(5, 6, 255), -1); }),
              "ERR: Unknown board type for change of CAN address\n");
    // An unknown type is refused before anything is sent or any time passes.
    EXPECT_EQ(takeTrace(), "");
}

TEST_F(Discovery, AnInformationChangeSendsAllThirtyTwoCharacters) {
    bus.add<FlashBoard>(3, BOARD_ORLA);
    connectAndSelectAll();
    const std::vector<BoardInfo>& boards = downloader.boards();

    EXPECT_EQ(downloader.changeAdditionalInfo(3, std::string(40, 'x')), 0);
    EXPECT_EQ(boards[0].additionalInfo, std::string(32, 'x'));
    takeTrace();
    EXPECT_EQ(downloader.changeAdditionalInfo(3, "abc"), 0);
    // Each frame carries 0D, the part's number and four characters: "abc" is 61 62 63, filled up
    // with 00. The seven empty parts are sent as well, since they overwrite the 32 characters from
    // before.
    EXPECT_THAT(takeTrace(), StartsWith("703#0D0061626300 703#0D0100000000 703#0D0200000000 703#0D0300000000 "
                                        "703#0D0400000000 703#0D0500000000 703#0D0600000000 703#0D0700000000 +500"));

    // First only part 0 fails, then only part 1. The board ends up with "tail" from the first
    // change and "head" from the second, so a failed part does not keep the later ones from being
    // sent, and the list shows what the board really holds.
    failsToSend = [](const Frame& frame) { return frame.startsWith(0x0D) && frame.data[1] == 0; };
    EXPECT_EQ(downloader.changeAdditionalInfo(3, "....tail"), -1);
    failsToSend = [](const Frame& frame) { return frame.startsWith(0x0D) && frame.data[1] == 1; };
    EXPECT_EQ(downloader.changeAdditionalInfo(3, "head...."), -1);
    EXPECT_EQ(boards[0].additionalInfo, "headtail");
}

} // namespace
} // namespace vorn::wendle
