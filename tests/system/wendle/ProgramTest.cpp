/*
 * Runs the real downloader, and a bench program that can start it, as child processes against
 * simulated boards on a bus, and judges them by exit status, printed text and what the boards hold
 * afterwards. The fixture owns the bus, its server and a temporary folder. A test adds boards and
 * sets their faults, starts the downloader on a firmware file, then looks at the boards again.
 * Board fields are shared with the running bus, so tests change and read them under the bus lock.
 * The last three tests hand the same command line to the bench program, which brings its own
 * boards and leaves their flash as files.
 */
#include "support/ChildProcess.h"
#include "support/SocketBench.h"

#include <vorn/sim/FlashBoard.h>

#include <gmock/gmock.h>

#include <map>
#include <random>

namespace vorn::wendle {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

/// Other boards' traffic, as much as a bus can carry: mostly on a class that the downloader does not listen to, a
/// quarter of it from a sensor board, some of which has the shape of a bootloader's acknowledgement, and an eighth
/// from a bootloader where no board is selected.
struct Chatterer : sim::Board {
    // Ignores whatever it hears and never replies, so its traffic comes from broadcast() alone.
    void receive(const sim::Frame& /*frame*/, sim::Frames& /*replies*/) override {}
    // One frame every 125 microseconds makes 8000 a second.
    std::chrono::microseconds period() const override { return std::chrono::microseconds(125); }
    void broadcast(sim::Frames& frames) override {
        // In each run of eight counts, 4 and 8 give a sensor frame, 2 a bootloader frame and the
        // other five the 0x151 filler. The first byte of the sensor frames walks through 0 to 4:
        // count 4 sends {1, 1}, count 16 sends {4, 1} and count 20 sends {0, 1}.
        if (++count % 4 == 0) {
            frames.push_back({0x2A0, {static_cast<std::uint8_t>(count / 4 % 5), 1}});
        } else if (count % 8 == 2) {
            frames.push_back({0x7A0, {3, 1}});
        } else {
            frames.push_back({0x151, {1, 2, 3, 4, 5, 6, 7, 8}});
        }
    }
    int count = 0;
};

// Holds a served bus and a small valid firmware file for each test. Tests that need a larger image
// write their own.
class Wendle : public testing::Test {
protected:
    // The words of a download to board 3. `net` picks the bus: "1" reaches the boards of this
    // fixture, while "0" finds a bus only when the bench program starts the downloader.
    static std::vector<std::string> command(const char* net, const std::string& file) {
        return {VORN_WENDLE_PROGRAM,
                "--canDeviceType",
                "ecan",
                "--canDeviceNum",
                net,
                "--boardId",
                "3",
                "--firmware",
                file};
    }

    /// Writes `size` random bytes to the folder as image.bin and, in Intel HEX, image.hex; gives the bytes.
    static std::string writeHexImage(const test::TempFolder& folder, std::size_t size) {
        std::string image(size, '\0');
        // A default-constructed minstd_rand starts from a fixed seed, so the image is the same on
        // every run and a failure can be repeated.
        std::ranges::generate(image, std::minstd_rand());
        folder.write("image.bin", image);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function returns the image.
        EXPECT_EQ(test::runProgram({"objcopy", "-I", "binary", "-O", "ihex", "image.bin", "image.hex"},
                                   {.folder = folder.path()})
                      .status,
                  0);
        return image;
    }

    test::SocketBench bench{1};
    // One S3 record puts the two bytes AB CD at 0x00201234 and an S7 record ends the file. The
    // checksums must hold: 07+00+20+12+34+AB+CD is 0x1E5, and the complement of its low byte is
    // 1A.
    const std::string firmware = bench.folder.write("firmware.S", "S30700201234ABCD1A\r\nS70501020304F0\r\n");
};

TEST_F(Wendle, DownloadsOnABusyBusToABoardThatTakesItsTime) {
    auto& board = bench.bus.add<sim::FlashBoard>(3, 2);
    {
        // The hold ends with the braces, before the downloader is started.
        const auto held = bench.bus.lock();
        board.writeTime = std::chrono::milliseconds(3);
    }
    bench.bus.add<Chatterer>();
    std::string image(1024, '\0');
    std::ranges::generate(image, std::minstd_rand());
    bench.folder.write("image.bin", image);
    const test::Finished converted =
        test::runProgram({"sh", "-c",
                          "objcopy -I binary -O srec --srec-forceS3 --srec-len 16 image.bin image.S && "
                          "objcopy -I binary -O ihex image.bin image.hex"},
                         {.folder = bench.folder.path()});
    ASSERT_EQ(converted.status, 0) << converted.errors;
    // Both files carry the same 1024 bytes, so one image serves for both comparisons. The board's
    // type has to change along with the file format.
    for (const auto& [type, file] : {std::pair{2, "image.S"}, std::pair{1, "image.hex"}}) {
        SCOPED_TRACE(type);
        {
            const auto held = bench.bus.lock();
            board.type = type;
            // Without this the second pass could succeed on the bytes that the first one left.
            board.flash.clear();
        }
        const test::Finished run = test::runProgram(command("1", bench.folder.path(file)));
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.output, EndsWith("Program terminated successfully!\n"));
        EXPECT_EQ(run.errors, "");
        const auto held = bench.bus.lock();
        // Compared inside EXPECT_TRUE, so a failure prints the message and not two strings of 1024
        // random bytes.
        EXPECT_TRUE(board.image() == image) << "the board missed a block";
        EXPECT_EQ(board.state, sim::FlashBoard::State::RUNNING);
    }
}

/// A frame that another computer sends to a board that is not on the bus.
const sim::Frames kOtherComputersFrames{{0x20E, {0x0C, 0}}, {0x20E, {0x1A}}};

TEST_F(Wendle, FindsEveryBoardBesideAnotherComputer) {
    // Their answers come one after the other, as the bus's arbitration spreads them.
    for (int address = 1; address <= 9; ++address) {
        auto& board = bench.bus.add<sim::FlashBoard>(address, 2);
        const auto held = bench.bus.lock();
        // Board 1 answers at once, board 2 after 1.5 ms and board 9 after 12 ms, so the search has
        // to go on listening well after the first answer.
        board.replyDelay = std::chrono::microseconds(1500 * (address - 1));
    }
    for (const double rate : {0.0, 2000.0, 8000.0}) {
        SCOPED_TRACE(rate);
        sim::Bus::Sender& sender = bench.bus.addSender(kOtherComputersFrames, rate);
        const test::Finished run = test::runProgram(command("1", firmware));
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.output, HasSubstr("\nCONNECTED: 9 Boards found\n"));
        const auto held = bench.bus.lock();
        // Every pass adds a sender of its own. Left running, the one at 2000 would add to the one
        // at 8000 in the last pass.
        sender.perSecond = 0;
    }
}

TEST_F(Wendle, RefusesTwoAnswersFromOneAddressThatComeApart) {
    const std::string refusal = "ERR: 2 boards answer at address 3: take all but one off the bus while you change its "
                                "address\nERR: They answered alike, so it may be one board heard twice: connect again "
                                "to tell\nProgram terminated, DOWNLOAD FAILED!\n";
    auto& first = bench.bus.add<sim::FlashBoard>(3, 2);
    auto& second = bench.bus.add<sim::FlashBoard>(3, 2);
    bench.bus.addSender(kOtherComputersFrames, 8000);
    {
        const auto held = bench.bus.lock();
        // The answers come 25 ms apart. The single board further down repeats its answer after the
        // same 25 ms, which is why both cases must end in the same refusal.
        first.replyDelay = std::chrono::milliseconds(15);
        second.replyDelay = std::chrono::milliseconds(40);
    }
    test::Finished run = test::runProgram(command("1", firmware));
    // An exit status keeps only the low eight bits, so a program that returns -26 is seen as 230.
    EXPECT_EQ(run.status, 256 - 26);
    EXPECT_THAT(run.output, EndsWith(refusal));

    // One board whose answer to the discovery reaches the bus twice cannot be told from two; the next discovery may.
    {
        const auto held = bench.bus.lock();
        second.silent = true;
        first.repeatDelay = std::chrono::milliseconds(25);
        // Only replies that begin with 0xFF come twice; the board's other replies stay single.
        first.repeats = [](const sim::Frame& frame) { return frame.startsWith(0xFF); };
    }
    run = test::runProgram(command("1", firmware));
    EXPECT_EQ(run.status, 256 - 26);
    EXPECT_THAT(run.output, EndsWith(refusal));
    {
        const auto held = bench.bus.lock();
        first.repeatDelay = {};
        // Looked at before the last run, which does download: the two refused runs must not have
        // stopped the board or written to it.
        EXPECT_EQ(first.state, sim::FlashBoard::State::RUNNING);
        EXPECT_TRUE(first.flash.empty());
    }
    run = test::runProgram(command("1", firmware));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr("\nCONNECTED: 1 Boards found\n"));
}

TEST_F(Wendle, FindsNoBoardsWhereThereIsNoBus) {
    // The firmware file is a good one, so the missing bus is the only thing that can fail.
    const test::Finished run = test::runProgram(command("0", firmware));
    EXPECT_EQ(run.status, 256 - 10);
    EXPECT_THAT(run.output, HasSubstr("vorndev: ***ERROR*** driver <ecan> was found but could not open\n"));
}

TEST_F(Wendle, FailsWhenTheBusGoesAwayUnderTheDownload) {
    {
        const auto held = bench.bus.lock();
        // The image is only two bytes long. A board that stops answering keeps the download
        // unfinished until the server is taken away.
        bench.bus.add<sim::FlashBoard>(3, 2).fallsSilentAt = [](const sim::Frame& frame) {
            return frame.startsWith(2);
        };
    }
    const test::ChildProcess program(command("1", firmware));
    ASSERT_TRUE(program.waitForOutput("1% done"));
    bench.server.reset();
    EXPECT_EQ(program.wait(), 256 - 25);
    EXPECT_THAT(program.output(), EndsWith("Program terminated, DOWNLOAD FAILED!\n"));
    // A lost bus may be reported once on the error stream, not again for every attempt to use it.
    EXPECT_LE(std::ranges::count(program.errors(), '\n'), 1);
}

TEST_F(Wendle, RefusesAFileThatIsNotWrittenAsItReadsAndLeavesTheBoardAsItWas) {
    // Its type 0x11 used to be taken for an end record: the board was erased, and ended the file there.
    const std::string file = bench.folder.write("firmware.hex", ":02123400ABCD40\n:00000011EF\n"
                                                                ":02123600ABCD3E\n:00000001FF\n");
    // The byte sits at 0x1234, where the file's first record would write AB, so an erase or a
    // write would both show in the final comparison.
    const std::map<std::uint32_t, std::uint8_t> image{{0x1234, 0x55}};
    auto& board = bench.bus.add<sim::FlashBoard>(3, 1);
    {
        const auto held = bench.bus.lock();
        board.flash = image;
    }
    const test::Finished run = test::runProgram(command("1", file));
    EXPECT_EQ(run.status, 256 - 25);
    EXPECT_THAT(run.output, EndsWith("ERR: The record type 0x11 is not one of Intel HEX's, 0x00 to 0x05\n"
                                     "ERR: Firmware file refused at line 2\nProgram terminated, DOWNLOAD FAILED!\n"));
    const auto held = bench.bus.lock();
    EXPECT_EQ(board.flash, image);
    EXPECT_EQ(board.state, sim::FlashBoard::State::RUNNING);
}

TEST_F(Wendle, TheBenchProgramHandsBackTheImageAndTheStatus) {
    const test::TempFolder folder;
    // The words before "--" are for the bench program and those after it are the command that it
    // runs. The name with a space stays one word, as no shell splits it.
    std::vector<std::string> words{VORN_SIMBENCH_PROGRAM, folder.path(), "3:0:left arm", "13:6", "--"};
    std::ranges::copy(command("0", firmware), std::back_inserter(words));
    EXPECT_EQ(test::runProgram(words).status, 0);
    // These are the two data bytes of the fixture's S3 record.
    EXPECT_EQ(folder.read("board-3.bin"), "\xAB\xCD");

    // Drops the file name, so the command ends with a --firmware that has no value. The 255 must
    // come back through the bench program.
    words.pop_back();
    EXPECT_EQ(test::runProgram(words).status, 255);
}

TEST_F(Wendle, TakesNoReplyForALaterBlockNorOneOnAnotherClass) {
    const test::TempFolder folder;
    const std::string image = writeHexImage(folder, 512);
    // A board that is deaf while it writes, with its acknowledgements heard twice; and one beside board 3's frames on
    // the sensor class that look like acknowledgements of blocks and of the end.
    for (const std::vector<std::string>& faults : std::vector<std::vector<std::string>>{
             {"--writeTime", "6", "--repeatDelay", "3", "--repeatOnly", "730#03"},
             {"--writeTime", "20", "--sender", "230#0301,230#0201@200"},
         }) {
        // Labels a failure with the last word of the fault options, which differs between the two
        // cases.
        SCOPED_TRACE(faults.back());
        std::vector<std::string> words{VORN_SIMBENCH_PROGRAM, folder.path(), "3:1"};
        words.insert(words.end(), faults.begin(), faults.end());
        words.emplace_back("--");
        // In the second case 230 and 730 differ in their class digit alone, so the downloader must
        // look at the class to reject the sensor frames.
        std::ranges::copy(command("0", folder.path("image.hex")), std::back_inserter(words));
        const test::Finished run = test::runProgram(words);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(folder.read("board-3.bin") == image) << "the board missed a block";
    }
}

TEST_F(Wendle, TheBenchProgramsBoardsWriteSlowlyAndFallSilentAsTheirOptionsSay) {
    const test::TempFolder folder;
    const std::string image = writeHexImage(folder, 64);
    // Each record of objcopy's holds 16 bytes: the board dies as the third block begins.
    std::vector<std::string> words{VORN_SIMBENCH_PROGRAM, folder.path(), "3:1", "--writeTime", "3",
                                   "--silentAt",          "70F#01*3",    "--"};
    std::ranges::copy(command("0", folder.path("image.hex")), std::back_inserter(words));
    const test::Finished run = test::runProgram(words);
    EXPECT_EQ(run.status, 256 - 25);
    EXPECT_THAT(run.output, HasSubstr("ERR: No ACK received from board 3\nERR: Download stopped at line 3"));
    // 64 bytes make four records. The first two blocks, 2 * 16 = 32 bytes, were written before the
    // board went silent at the third.
    EXPECT_EQ(folder.read("board-3.bin"), image.substr(0, 32));
}

} // namespace
} // namespace vorn::wendle
