/*
 * Runs whole firmware downloads over a simulated CAN bus and checks the result, the report, the
 * printed text, the traced frames and the flash each board ends up with. A test adds boards to the
 * bus, calls connectAndSelectAll to fill downloader.boards(), adjusts types or selection there,
 * and then downloads a file. Connecting comes again before a further run, because a finished one
 * leaves nothing selected. In the trace, frames to a board carry the id 0x700 plus its address,
 * with 0x70F reaching all of them, and board 3 replies on 0x730. Waits run on the bench's virtual
 * clock.
 */
#include "downloader/DownloadRun.h"

#include "support/Capture.h"
#include "support/ChildProcess.h"
#include "wendle/VirtualBench.h"

#include <random>

namespace vorn::wendle {
namespace {

using sim::FlashBoard;
using sim::Frame;
using State = FlashBoard::State;
using test::stdoutOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using namespace std::chrono_literals;

// Count 0x15 is 21 bytes: 4 of address, 16 of data and 1 of checksum; count 0x11 leaves 12 of
// data. One address has the upper half 0x0020 and the other 0x0021, so both values of the flag in
// the address frame occur. The S7 record carries the start address 0x01020304.
const std::string kSrec = "S0030000FC\n"
                          "S31500201234000102030405060708090A0B0C0D0E0F0C\n"
                          "S31100215678000102030405060708090A0BBD\n"
                          "S70501020304F0\n";
// The type 04 record sets the upper address half to 0xABCD, so the 7 data bytes land at 0xABCD1234
// to 0xABCD123A.
const std::string kHex = ":02000004ABCD82\n"
                         ":07123400000102030405069E\n"
                         ":00000001FF\n";

class DownloadRun : public test::VirtualBench {
protected:
    DownloadOutcome download(std::string_view content) {
        return downloadFirmware(downloader, folder.write("firmware", content));
    }

    /// For each format, a board that will never acknowledge the end record, with the traffic so far forgotten.
    template <typename Test>
    void forEachFormatWithAnUnansweredEnd(FlashBoard& board, const Test& test) {
        // One Intel HEX type and one S-record type, as the two formats wait for acknowledgements
        // in different ways.
        for (const auto& [type, file] : {std::pair{BOARD_ZELT, kHex}, std::pair{BOARD_KELV_BIMO, kSrec}}) {
            SCOPED_TRACE(type);
            board.type = type;
            // The board went silent at the end of the round before and must answer again, or
            // connecting would not find it.
            board.silent = false;
            board.fallsSilentAt = [](const Frame& frame) { return frame.startsWith(END_CMD); };
            connectAndSelectAll();
            test(file);
            // The run must have got as far as waiting for the end record's answer; a failure at an
            // earlier step would leave another status. The board under test therefore has to be
            // the first in the list.
            EXPECT_EQ(downloader.boards()[0].status, STATUS_WAITING_ACK);
        }
    }
};

TEST_F(DownloadRun, SRecordsTravelInTheirFrames) {
    const auto& board = bus.add<FlashBoard>(3, BOARD_KELV_BIMO);
    connectAndSelectAll();
    const DownloadOutcome outcome = download(kSrec);
    EXPECT_EQ(outcome.result, DOWNLOAD_OK);
    EXPECT_EQ(outcome.report, "All Board OK\nDownload Time (s): 0.01");
    // The start frame goes out twice. Address frame 01 10 3412 01 means 16 bytes at 0x1234, low
    // byte first, with the last byte 1 because the upper half is 0x0020; for 0x00215678 it is 0.
    // Data frames hold up to 6 bytes after the 03, so 16 bytes travel as 6, 6 and 4. The end frame
    // 02 carries the start address, again low byte first, and 04 is the stop.
    EXPECT_EQ(takeTrace(), "703#00 +250 703#00 +500 "
                           "70F#0110341201 70F#03000102030405 70F#03060708090A0B 70F#030C0D0E0F "
                           "70F#010C785600 70F#03000102030405 70F#03060708090A0B "
                           "70F#0204030201 +10 70F#04 +5");
    EXPECT_EQ(board.state, State::RUNNING);
    EXPECT_EQ(board.startAddress, 0x01020304);
}

TEST_F(DownloadRun, HexRecordsTravelInTheirFramesToAllSelectedBoards) {
    const auto& first = bus.add<FlashBoard>(3, BOARD_ORLA);
    const auto& bystander = bus.add<FlashBoard>(4, BOARD_KELV_OLD);
    const auto& second = bus.add<FlashBoard>(5, BOARD_ORLA);
    connectAndSelectAll();
    // Address 4 is left out: the data frames on 0x70F reach it too, but without a start of its own
    // it must write nothing.
    downloader.boards()[1].selected = false;
    downloader.boards()[2].eeprom = true;
    EXPECT_EQ(download(kHex).result, DOWNLOAD_OK);
    // For this type the start has a second byte, which is 1 for the board marked as eeprom. The
    // address frame ends in CDAB, the upper half from the type 04 record, and 7 data bytes need
    // two frames, 6 and 1. There is a wait after each frame here, where S-record frames follow
    // each other at once.
    EXPECT_EQ(takeTrace(), "703#0000 +1500 703#0000 +500 705#0001 +1500 705#0001 +500 "
                           "70F#0107341200CDAB +10 70F#03000102030405 +5 70F#0306 +5 "
                           "70F#0200000000 +5 70F#04 +5");
    // The last of the 7 bytes: 0xABCD1234 + 6 is 0xABCD123A, which holds the value 6.
    EXPECT_EQ(first.flash.at(0xABCD123A), 6);
    EXPECT_EQ(second.flash, first.flash);
    EXPECT_TRUE(bystander.flash.empty());

    // No selection was changed by hand since the run above, so it is the finished run that leaves
    // no board to download to.
    EXPECT_EQ(download(kHex).result, DOWNLOAD_NO_BOARD);
    connectAndSelectAll();
    downloader.boards()[1].selected = false;
    // Cutting at the first newline drops the extended address record and leaves an empty line in
    // front, which is accepted. The data must then go to 0x1234; an upper half kept from the
    // previous file would put them at 0xABCD1234.
    EXPECT_EQ(download(kHex.substr(kHex.find('\n'))).result, DOWNLOAD_OK);
    EXPECT_EQ(first.flash.begin()->first, 0x1234) << "the extended address belongs to one file";
}

TEST_F(DownloadRun, FilesFromTheUsualToolsArriveByteForByteInEveryType) {
    // 3001 is no multiple of 16, so the last record is a short one. The generator has its default
    // seed, so the bytes are the same in every run.
    std::string image(3001, '\0');
    std::ranges::generate(image, std::minstd_rand());
    folder.write("image.bin", image);
    // The types 0 to 8 each appear once. The last case crosses a 64 KiB boundary: 0x600 bytes lie
    // below 0x200000 and the other 1465 above it, so the upper address half changes in the middle
    // of the file. The first S-record case has the upper half 0x0020 and the second 0x0000.
    const struct {
        const char* command;
        std::uint32_t address;
        std::vector<int> types;
    } cases[] = {
        {"objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x200100 image.bin file", 0x200100, {0, 2}},
        {"objcopy -I binary -O srec --srec-forceS3 --srec-len 120 image.bin file", 0, {3, 4}},
        {"objcopy -I binary -O ihex --change-addresses 0x400 image.bin file", 0x400, {1, 5, 6}},
        {"srec_cat image.bin -binary -offset 0x1FFA00 -o file -intel", 0x1FFA00, {7, 8}},
    };
    for (const auto& each : cases) {
        ASSERT_EQ(test::runProgram({"sh", "-c", each.command}, {.folder = folder.path()}).status, 0);
        for (const int type : each.types) {
            SCOPED_TRACE(type);
            auto& board = bus.add<FlashBoard>(1, type);
            connectAndSelectAll();
            ASSERT_EQ(downloadFirmware(downloader, folder.path("file")).result, DOWNLOAD_OK);
            // Compared as a bool, so that a mismatch does not print 3001 bytes of binary.
            EXPECT_TRUE(board.image() == image);
            EXPECT_EQ(board.flash.begin()->first, each.address);
            // The next case adds another board at address 1. This one stays on the bus and would
            // count as a second board at the same address if it still answered.
            board.silent = true;
        }
    }
}

TEST_F(DownloadRun, ProgressIsPrintedAndObserved) {
    bus.add<FlashBoard>(3, BOARD_KELV_OLD);
    connectAndSelectAll();
    // Each of the two names stays below the usual limit of 255 bytes, while together they make a
    // path of over 400 characters that must be printed uncut.
    const std::string path = folder.write(std::string(200, 'a') + '/' + std::string(200, 'b'), kSrec);
    const auto say = [&](const char* event) {
        // The returned lambda outlives the call of say, so event is captured by value; a reference
        // to the parameter would dangle.
        return [this, event] {
            std::printf("%s %d/%d %s\n", event, downloader.linesDone(), downloader.linesTotal(),
                        boardStatusText(downloader.boards()[0].status));
        };
    };
    const auto progress = [&](const char* text) { return "downloading " + path + ", " + text + "\n"; };
    // The downloader and the callbacks print to the same stream, so the expected text also fixes
    // their order: the progress line comes before the line callback, and "ended" comes last. The
    // four records count as 5 lines in all, while the percentage moves in quarters.
    EXPECT_EQ(stdoutOf([&] {
                  downloadFirmware(downloader, path, {say("started"), say("line"), say("ended")});
              }),
              "started 0/5 WAITING\n" + progress("1% done") + "line 1/5 WAITING\n" + progress("25% done") +
                  "line 2/5 WAITING\n" + progress("50% done") + "line 3/5 WAITING\n" + progress("75% done") +
                  "line 4/5 DOWNLOADING\n" + progress("finished!") + "line 5/5 DOWNLOADING\nended 5/5 DOWNLOADING\n");
}

TEST_F(DownloadRun, RefusalsSendNothing) {
    EXPECT_EQ(download(kSrec).result, DOWNLOAD_NOT_CONNECTED);
    bus.add<FlashBoard>(3, BOARD_KELV_BIMO);
    bus.add<FlashBoard>(4, BOARD_KELV_QUARO);
    connectAndSelectAll();
    std::vector<BoardInfo>& boards = downloader.boards();

    // The two boards have different types here, yet the file errors are what is reported: a
    // missing name or file is noticed before the selection is judged.
    EXPECT_EQ(downloadFirmware(downloader, std::nullopt).result, DOWNLOAD_NO_FILE);
    EXPECT_EQ(downloadFirmware(downloader, folder.path("missing")).result, DOWNLOAD_CANNOT_OPEN);
    EXPECT_EQ(download(kSrec).result, DOWNLOAD_BAD_SELECTION);
    // Both boards get the same type, so it is the unknown type that is refused and not the
    // mixture; 8 is the highest valid one.
    for (const int type : {9, 255}) {
        boards[0].type = boards[1].type = type;
        EXPECT_EQ(download(kSrec).result, DOWNLOAD_BAD_SELECTION);
    }
    EXPECT_EQ(downloader.startBoard(3, false, 9), -1);

    boards[0].type = boards[1].type = BOARD_KELV_BIMO;
    DownloadOutcome outcome{};
    // Replaces the final "0\n" by "1\n", turning the checksum F0 into F1. The bad record is the
    // last of the file, so the empty trace at the end shows that the whole file is checked before
    // the first frame goes out.
    const std::string printed = stdoutOf([&] { outcome = download(kSrec.substr(0, kSrec.size() - 2) + "1\n"); });
    EXPECT_EQ(outcome.result, DOWNLOAD_FAILED);
    EXPECT_EQ(outcome.report, "ERR: Failed Checksum\nERR: Firmware file refused at line 4");
    EXPECT_EQ(printed, outcome.report + '\n');
    // After a refused file there is no line left to send, even when the call goes straight to the
    // downloader.
    EXPECT_EQ(downloader.downloadLine(15, BOARD_KELV_BIMO), -1);

    boards[0].selected = boards[1].selected = false;
    EXPECT_EQ(download(kSrec).result, DOWNLOAD_NO_BOARD);
    EXPECT_EQ(takeTrace(), "");
}

TEST_F(DownloadRun, FilesThatAreNotWrittenAsTheyReadAreRefusedBeforeAnyBoardIsTouched) {
    const std::string refused = "\nERR: Firmware file refused at line ";
    const std::string overlap = "ERR: The data at 0x";
    const struct {
        int type;
        std::string file;
        std::string report;
    } cases[] = {
        // A record type is the whole byte: these two were taken for data, and for the end of the file.
        {BOARD_ZELT, ":02123410ABCD30\n:00000001FF\n",
         "ERR: The record type 0x10 is not one of Intel HEX's, 0x00 to 0x05" + refused + "1"},
        {BOARD_ORLA, kHex.substr(0, 42) + ":00000011EF\n:0420000000010203D6\n:00000001FF\n",
         "ERR: The record type 0x11 is not one of Intel HEX's, 0x00 to 0x05" + refused + "3"},
        // Written twice without an erase, the flash would hold neither.
        {BOARD_ZELT, ":0412340000010203B0\n:02123600ABCD3E\n:00000001FF\n",
         overlap + "00001236 overlap those of line 1" + refused + "2"},
        // The board is told only the lower 16 bits of these two addresses.
        {BOARD_KELV_BIMO, "S30700001234ABCD3A\nS30700011234ABCD39\nS70500000000FA\n",
         overlap +
             "00011234 overlap those of line 1 at 0x00001234 where the board writes them\n"
             "ERR: The board is told only the lower 16 bits of an S3 address, and whether the upper 16 are 0x0020" +
             refused + "2"},
        // They used to wrap around to address 0.
        {BOARD_PELLIS, ":02000004FFFFFC\n:04FFFE0000010203F9\n:00000001FF\n",
         "ERR: The data run past address 0xFFFFFFFF" + refused + "2"},
        {BOARD_KELV_OLD, "S309FFFFFFFE00010203F5\nS70500000000FA\n",
         "ERR: The data run past address 0xFFFFFFFF" + refused + "1"},
        // Such a file used to have the board erased and started again, and end as a success.
        {BOARD_ZELT, ":020000040000FA\n:00000001FF\n", "ERR: The file holds no data" + refused + "2"},
        {BOARD_KELV_QUARO, "S0030000FC\nS70500000000FA\n\n", "ERR: The file holds no data" + refused + "2"},
        {BOARD_DRIVO, kHex + " :00000001FF\n", "ERR: The line starts with a blank" + refused + "4"},
        {BOARD_KELV_SYLK, "\t" + kSrec, "ERR: The line starts with a blank" + refused + "1"},
    };
    auto& board = bus.add<FlashBoard>(3, 0);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        board.type = each.type;
        connectAndSelectAll();
        DownloadOutcome outcome{};
        const std::string printed = stdoutOf([&] { outcome = download(each.file); });
        EXPECT_EQ(outcome.result, DOWNLOAD_FAILED);
        EXPECT_EQ(outcome.report, each.report);
        EXPECT_EQ(printed, each.report + '\n');
        EXPECT_EQ(takeTrace(), "");
        // An empty trace and a board still running its application show together that no start
        // reached it.
        EXPECT_EQ(board.state, State::RUNNING);
    }
}

TEST_F(DownloadRun, BoardsThatShareAnAddressAreNotStarted) {
    const std::string twins =
        "ERR: 2 boards answer at address 3: take all but one off the bus while you change its address";
    const std::string echo = "\nERR: They answered alike, so it may be one board heard twice: connect again to tell";
    auto& twin = bus.add<FlashBoard>(3, 0);
    auto& single = bus.add<FlashBoard>(5, 0);
    auto& other = bus.add<FlashBoard>(3, 0);
    for (const auto& [type, image] : {std::pair{BOARD_KELV_BIMO, kSrec}, std::pair{BOARD_ORLA, kHex}}) {
        // A plain reference for the lambda below to capture: capturing a structured binding is not
        // allowed before C++20, and some compilers refused it for longer.
        const auto& file = image;
        twin.type = single.type = other.type = type;
        // The two, or one of them: starting it would start the other as well. Alike, they may be one heard twice.
        for (const auto& [both, version] : {std::pair{true, 0x2A}, std::pair{false, 0x2A}, std::pair{true, 0x2B}}) {
            SCOPED_TRACE(testing::Message() << type << " " << both << " " << version);
            other.version = static_cast<std::uint8_t>(version);
            // The hint about one board heard twice belongs only to answers that are identical;
            // with different versions, two boards are certain.
            const std::string refusal = twins + (version == twin.version ? echo : "");
            connectAndSelectAll();
            ASSERT_EQ(downloader.boards().size(), 3U);
            downloader.boards()[2].selected = both;
            DownloadOutcome outcome{};
            EXPECT_EQ(stdoutOf([&] { outcome = download(file); }), refusal + '\n');
            EXPECT_EQ(outcome.result, DOWNLOAD_BAD_SELECTION);
            EXPECT_EQ(outcome.report, refusal);
            EXPECT_EQ(takeTrace(), "");
        }
    }
}

TEST_F(DownloadRun, ABoardThatFallsSilentFailsTheRunAndNobodyIsStopped) {
    const std::string noAck = "ERR: No ACK received from board 4\nERR: Download stopped at line ";
    const struct {
        int type;
        int silentAt;
        DownloadResult result;
        std::string report;
        std::string lastFrames;
    } cases[] = {
        {BOARD_ZELT, START_CMD, DOWNLOAD_CANNOT_START, "ERR: START_CMD: No ACK received from board 4", "704#00 +1500"},
        {BOARD_ZELT, DATA_CMD, DOWNLOAD_FAILED, noAck + "2", "70F#0306 +1005"},
        {BOARD_DRIVO, DATA_CMD, DOWNLOAD_FAILED, noAck + "2", "05 +15 70F#0306 +200015"},
        {BOARD_ZELT, END_CMD, DOWNLOAD_FAILED, noAck + "3", "70F#0200000000 +1005"},
        {BOARD_KELV_OLD, DATA_CMD, DOWNLOAD_FAILED, noAck + "4", "0B +1000 70F#0204030201 +1010"},
    };
    auto& healthy = bus.add<FlashBoard>(3, 0);
    auto& ailing = bus.add<FlashBoard>(4, 0);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.lastFrames);
        healthy.type = ailing.type = each.type;
        ailing.fallsSilentAt = [&](const Frame& frame) { return frame.startsWith(each.silentAt); };
        const std::string& file = each.type == BOARD_KELV_OLD ? kSrec : kHex;
        connectAndSelectAll();
        const DownloadOutcome outcome = download(file);
        EXPECT_EQ(outcome.result, each.result);
        EXPECT_EQ(outcome.report, each.report);
        // The trace has to end with the frame that went unanswered and its wait, so no stop frame
        // follows. The healthy board stays in its bootloader, which the next line checks.
        EXPECT_THAT(takeTrace(), EndsWith(each.lastFrames));
        EXPECT_NE(healthy.state, State::RUNNING);

        // Only silent is reset and the same file then passes, so fallsSilentAt works once and has
        // to be set again in every round.
        ailing.silent = false;
        connectAndSelectAll();
        EXPECT_EQ(download(file).result, DOWNLOAD_OK);
    }
}

TEST_F(DownloadRun, ABoardThatMissesTheStopFailsTheRunAndIsNamed) {
    auto& healthy = bus.add<FlashBoard>(3, 0);
    auto& ailing = bus.add<FlashBoard>(4, 0);
    for (const auto& [type, file] : {std::pair{BOARD_ZELT, kHex}, std::pair{BOARD_KELV_BIMO, kSrec}}) {
        SCOPED_TRACE(type);
        healthy.type = ailing.type = type;
        // The healthy board's answer to the stop must not stand in for the other's.
        ailing.fallsSilentAt = [](const Frame& frame) { return frame.startsWith(STOP_CMD); };
        connectAndSelectAll();
        const DownloadOutcome outcome = download(file);
        EXPECT_EQ(outcome.result, DOWNLOAD_FAILED);
        EXPECT_EQ(outcome.report,
                  "ERR: STOP_CMD: No ACK received from board 4\nERR: The board may still be in its bootloader");
        // Names just the board that may still be in its bootloader; board 3 acknowledged the stop
        // and is not listed.
        EXPECT_EQ(outcome.started, std::vector<int>{4});
        EXPECT_EQ(healthy.state, State::RUNNING);
        EXPECT_NE(ailing.state, State::RUNNING);

        ailing.silent = false;
        connectAndSelectAll();
        EXPECT_EQ(download(file).result, DOWNLOAD_OK);
        EXPECT_EQ(ailing.state, State::RUNNING);
    }
}

TEST_F(DownloadRun, OnlyTheBoardsOwnPositiveAcknowledgementCounts) {
    auto& board = bus.add<FlashBoard>(3, BOARD_ZELT);
    // Board 3's on the sensor class too, as a board that streams may send.
    bus.add<test::ScriptedBoard>([](const Frame& frame) {
        // The real answer is 0x730 with the bytes 2 and 1. Each frame here differs in one respect:
        // a negative second byte, a third byte, another command, board 4's id, and the sensor
        // class.
        const sim::Frames nearMisses{
            {0x730, {2, 0}}, {0x730, {2, 1, 0}}, {0x730, {3, 1}}, {0x740, {2, 1}}, {0x230, {2, 1}}};
        return frame.startsWith(END_CMD) ? nearMisses : sim::Frames();
    });
    forEachFormatWithAnUnansweredEnd(
        board, [this](std::string_view file) { EXPECT_EQ(download(file).result, DOWNLOAD_FAILED); });

    // What answers the start and the stop of board 3, and of every board.
    sim::Frames answers;
    bus.add<test::ScriptedBoard>(
        [&answers](const Frame& frame) { return frame.id == 0x703 || frame.id == 0x70F ? answers : sim::Frames(); });
    answers = {{0x730, {}}, {0x230, {0}}, {0x740, {0}}};
    EXPECT_EQ(downloader.startBoard(3, false, BOARD_ZELT), -1);
    answers = {{0x740, {4}}};
    EXPECT_EQ(stdoutOf([&] { downloader.stopBoard(3); }), "ERR: STOP_CMD: No ACK received from board 3\n");
    // The same frame from board 4 that did not count for board 3 is enough here, since address 15
    // stands for every board.
    EXPECT_EQ(downloader.stopBoard(15), 0);
}

TEST_F(DownloadRun, AnotherBoardsTrafficNeitherEndsTheWaitsNorCrowdsOutTheAcknowledgements) {
    // A board at address 10 that answers everything on the sensor class, ahead of the others, with more than one
    // collect can hold; some of it has the shape of a bootloader's acknowledgement. And board 3 repeats its
    // acknowledgements, which must not stand in for board 5's.
    bus.add<test::ScriptedBoard>([](const Frame& frame) {
        sim::Frames chatter;
        // Twice what one collect can hold, so a single read cannot get past the chatter to the
        // real answers. The first byte runs from 0 to 4 and so matches every command in turn.
        for (int i = 0; i < 2 * CanDriver::kMaxFrames; ++i) {
            chatter.push_back({0x2A0, {static_cast<std::uint8_t>(i % 5), 1}});
        }
        if (frame.startsWith(DATA_CMD) || frame.startsWith(END_CMD)) {
            chatter.push_back({0x730, {frame.data[0], 1}});
        }
        return chatter;
    });
    auto& first = bus.add<FlashBoard>(3, 0);
    auto& second = bus.add<FlashBoard>(5, 0);
    for (const auto& [type, file] : {std::pair{BOARD_KELV_BIMO, kSrec}, std::pair{BOARD_ORLA, kHex}}) {
        SCOPED_TRACE(type);
        first.type = second.type = type;
        connectAndSelectAll();
        ASSERT_EQ(downloader.boards().size(), 2U);
        const DownloadOutcome outcome = download(file);
        EXPECT_EQ(outcome.result, DOWNLOAD_OK) << outcome.report;
        // 7 bytes of kHex, or 16 + 12 = 28 of kSrec. The second round ends with 7 and not 35, so
        // the start of a run has emptied the flash.
        EXPECT_EQ(first.flash.size(), type == BOARD_ORLA ? 7U : 28U);
        EXPECT_EQ(second.flash, first.flash);
        EXPECT_EQ(second.state, State::RUNNING);
    }
    EXPECT_EQ(downloader.stopBoard(3), -1) << "the boards have left their bootloaders";
}

/// A file of 1,024 random bytes in blocks of 16, in the format of the board type.
std::string writeImage(const test::TempFolder& folder, int type, std::string& image) {
    // 1,024 bytes make 64 data records. The image goes back through the parameter, while the
    // return value is the path of the converted file.
    image.assign(1024, '\0');
    std::ranges::generate(image, std::minstd_rand());
    folder.write("image.bin", image);
    // Without the forced S3, objcopy would choose the shorter S1 records for addresses this low.
    const std::string format =
        firmwareFormatOf(type) == FirmwareFormat::SRecord ? "srec --srec-forceS3 --srec-len 16" : "ihex";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns a string.
    EXPECT_EQ(
        test::runProgram({"sh", "-c", "objcopy -I binary -O " + format + " image.bin file"}, {.folder = folder.path()})
            .status,
        0);
    return folder.path("file");
}

TEST_F(DownloadRun, AReplyThatComesAgainCountsForNoLaterBlock) {
    // A board that writes each block for a time, deaf meanwhile, and whose acknowledgements reach the bus twice. For
    // S-records, whose frames follow each other at once, the copy comes before the next block's last frame when
    // something runs between the lines, as a window that repaints.
    const struct {
        int type;
        std::chrono::microseconds writeTime;
        std::chrono::microseconds repeatDelay;
        std::chrono::microseconds betweenLines;
    } cases[] = {
        {BOARD_ORLA, 6ms, 3ms, {}},
        {BOARD_ORLA, 8ms, 500us, 2ms},
        {BOARD_DRIVO, 20ms, 5ms, {}},
        {BOARD_KELV_BIMO, 6ms, 1ms, 2ms},
    };
    auto& board = bus.add<FlashBoard>(3, 0);
    // Write times and repeats have to follow the same virtual clock that the downloader waits on,
    // or the board would never be busy at the right moment.
    board.clock = [this] { return clock.now(); };
    board.repeats = [](const Frame& frame) { return frame.startsWith(DATA_CMD); };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.type << " " << each.writeTime.count() << " "
                                        << each.repeatDelay.count());
        board.type = each.type;
        board.writeTime = each.writeTime;
        board.repeatDelay = each.repeatDelay;
        std::string image;
        const std::string file = writeImage(folder, each.type, image);
        connectAndSelectAll();
        const DownloadOutcome outcome =
            downloadFirmware(downloader, file, {.lineHandled = [&] { clock.sleepFor(each.betweenLines); }});
        EXPECT_EQ(outcome.result, DOWNLOAD_OK) << outcome.report;
        // The image is what proves the case: if a repeated reply passed for the next block's, the
        // following frames would reach a board that is still writing and deaf, and their bytes
        // would be missing.
        EXPECT_TRUE(board.image() == image) << "the board missed a block";
    }
}

TEST_F(DownloadRun, AnAcknowledgementQueuedBeforeAStartOrAStopAnswersNeither) {
    auto& board = bus.add<FlashBoard>(3, BOARD_ZELT);
    connectAndSelectAll();
    board.silent = true;
    // The board is silent, so the queued frame is the only one that could pass for an answer. It
    // has the right id, command and positive byte, and only its arrival before the request rules
    // it out.
    arrivals = {{0x730, {START_CMD, 1}}};
    EXPECT_EQ(downloader.startBoard(3, false, BOARD_ZELT), -1);
    arrivals = {{0x730, {STOP_CMD, 1}}};
    EXPECT_EQ(stdoutOf([&] { downloader.stopBoard(3); }), "ERR: STOP_CMD: No ACK received from board 3\n");
    board.silent = false;
    // With the board answering again the same calls succeed, so the failures above come from the
    // stale frames and not from the setup.
    EXPECT_EQ(downloader.startBoard(3, false, BOARD_ZELT), 0);
    EXPECT_EQ(downloader.stopBoard(3), 0);
}

TEST_F(DownloadRun, AnAcknowledgementThatCameBeforeTheEndRecordDoesNotAnswerIt) {
    auto& board = bus.add<FlashBoard>(3, 0);
    forEachFormatWithAnUnansweredEnd(board, [this](std::string_view file) {
        // Board 3's acknowledgement of an end record after each line, as one from an earlier run that comes late.
        const auto stale = [this] { arrivals.push_back({0x730, {END_CMD, 1}}); };
        EXPECT_EQ(downloadFirmware(downloader, folder.write("firmware", file), {.lineHandled = stale}).result,
                  DOWNLOAD_FAILED);
    });
}

TEST_F(DownloadRun, AFrameOnAnotherClassAcknowledgesNoBlock) {
    // Board 3's "3 1" on the sensor class, 200 times a second, beside its bootloader, which writes for 20 ms.
    auto& board = bus.add<FlashBoard>(3, BOARD_ORLA);
    board.writeTime = 20ms;
    board.clock = [this] { return clock.now(); };
    // At 200 a second, one comes every 5 ms, so about four fall within each 20 ms write. They
    // differ from the true reply 0x730 only in the class digit of the id.
    bus.addSender({{0x230, {DATA_CMD, 1}}}, 200);
    std::string image;
    const std::string file = writeImage(folder, BOARD_ORLA, image);
    connectAndSelectAll();
    const DownloadOutcome outcome = downloadFirmware(downloader, file);
    EXPECT_EQ(outcome.result, DOWNLOAD_OK) << outcome.report;
    EXPECT_TRUE(board.image() == image) << "the board missed a block";
}

/// A board that sends 200 frames a second on its own, of the kinds that a bootloader's reply must not be taken for:
/// from an address where no board is selected, from a selected board's address on another class, and a selected
/// board's reply over again.
struct Chatterer : sim::Board {
    void receive(const Frame& /*frame*/, sim::Frames& /*replies*/) override {}
    std::chrono::microseconds period() const override { return std::chrono::milliseconds(5); }
    void broadcast(sim::Frames& frames) override {
        static const Frame kinds[] = {{0x7A0, {DATA_CMD, 1}}, {0x230, {DATA_CMD, 1}}, {0x750, {DATA_CMD, 1}}};
        // The three kinds take turns, so each of them comes every 15 ms.
        frames.push_back(kinds[count++ % std::size(kinds)]);
    }
    std::size_t count = 0;
};

TEST_F(DownloadRun, SRecordLinesWaitForTheReplyOfEachSelectedBoard) {
    std::string image;
    const std::string file = writeImage(folder, BOARD_KELV_BIMO, image);
    auto& slow = bus.add<FlashBoard>(3, BOARD_KELV_BIMO);
    slow.writeTime = std::chrono::milliseconds(3);
    slow.clock = [this] { return clock.now(); };
    auto& prompt = bus.add<FlashBoard>(5, BOARD_KELV_BIMO);
    bus.add<Chatterer>();
    for (const bool withPrompt : {false, true}) {
        SCOPED_TRACE(withPrompt);
        connectAndSelectAll();
        ASSERT_EQ(downloader.boards().size(), 2U);
        downloader.boards()[1].selected = withPrompt;
        const auto start = clock.now();
        const DownloadOutcome outcome = downloadFirmware(downloader, file);
        EXPECT_EQ(outcome.result, DOWNLOAD_OK) << outcome.report;
        EXPECT_TRUE(slow.image() == image) << "the board missed a block";
        // Board 5 hears the frames on 0x70F in both rounds but is started only when selected, so
        // only then may it hold the image.
        EXPECT_EQ(prompt.image() == image, withPrompt);
        // 64 blocks of 3 ms take about 0.2 s, so the limit leaves room for the starts but not for
        // a time-out at every line. The clock is virtual, so the speed of the machine does not
        // matter.
        EXPECT_LT(clock.now() - start, std::chrono::seconds(3))
            << "each line waits for the boards, not for the time-out";
        // Keeps the image of one round from answering for the next, whatever the order of the
        // rounds.
        prompt.flash.clear();
    }
}

TEST_F(DownloadRun, AFailedSendFailsTheRun) {
    auto& board = bus.add<FlashBoard>(3, 0);
    for (const int type : {BOARD_KELV_OLD, BOARD_ZELT}) {
        // The commands in the order a run sends them. STOP_CMD is absent, because a run that
        // failed at any of these sends no stop, as the last check requires.
        for (const int command : {START_CMD, ADDRESS_CMD, DATA_CMD, END_CMD}) {
            board.type = type;
            failsToSend = [command](const Frame& frame) { return frame.startsWith(command); };
            connectAndSelectAll();
            const DownloadOutcome outcome = download(type == BOARD_ZELT ? kHex : kSrec);
            EXPECT_EQ(outcome.result, command == START_CMD ? DOWNLOAD_CANNOT_START : DOWNLOAD_FAILED);
            EXPECT_THAT(outcome.report, HasSubstr(": Unable to send message"));
            EXPECT_THAT(takeTrace(), Not(HasSubstr("70F#04")));
        }
    }
}

} // namespace
} // namespace vorn::wendle
