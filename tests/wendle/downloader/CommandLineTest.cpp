/*
 * Checks the exit status and the printed text of runCommandLine(), against simulated boards in
 * virtual time. One test walks a table of argument lists over a single bus, and the other removes
 * the firmware file while the run is under way. Each run goes through the bench's "ecan" device,
 * unless its arguments are refused or name another device.
 */
#include "CommandLine.h"

#include "support/Capture.h"
#include "wendle/VirtualBench.h"

namespace vorn::wendle {
namespace {

using Arguments = std::vector<std::string>;
using CommandLine = test::VirtualBench;

// The boards stay on the bus for the whole table, and only the last case succeeds, so the image
// and the options checked at the end are its own.
TEST_F(CommandLine, EveryOutcomeHasItsStatusAndMessage) {
    // Two bytes, AB CD, for address 0x1234. The checksum brings the sum of the line's bytes to a
    // multiple of 0x100: 02+12+34+00+AB+CD is 0x1C0, and 0x40 completes it.
    const std::string good = folder.write("good.hex", ":02123400ABCD40\n:00000001FF\n");
    // `cut` lacks the end record, and `empty` has nothing else.
    const std::string cut = folder.write("cut.hex", ":02123400ABCD40\n");
    const std::string empty = folder.write("empty.hex", ":00000001FF\n");
    const auto words = [](const char* type, const char* net, const char* address, const std::string& file) {
        return Arguments{"--canDeviceType", type, "--canDeviceNum", net, "--boardId", address, "--firmware", file};
    };
    // The one board that can be flashed. Those added below each bring about one failure: type 77
    // is unknown, and two boards share address 9.
    const auto& board = bus.add<sim::FlashBoard>(12, BOARD_ZELT);
    bus.add<sim::FlashBoard>(4, 77);
    bus.add<sim::FlashBoard>(9, BOARD_ZELT);
    bus.add<sim::FlashBoard>(9, BOARD_ZELT);
    // Stands at address 5, since 0x750 is 0x700 + 16 * 5. It answers the discovery and nothing
    // more, so it is listed but never acknowledges the start of a download.
    bus.add<test::ScriptedBoard>([](const sim::Frame& frame) {
        return frame.startsWith(BROADCAST_CMD) ? sim::Frames{{0x750, {0xFF, 1, 1, 1}}} : sim::Frames();
    });

    const std::string syntax = "Error parsing the command line. The correct format is:\n"
                               "wendle20 --canDeviceType t --canDeviceNum x --boardId y --firmware myFirmware.out.S\n";
    const std::string badNet = "ERROR: invalid --canDeviceNum parameter \nmust be between 0 and 3\n";
    const std::string badAddress = "ERROR: invalid --boardId parameter \nmust be between 0 and 15\n";
    const std::string badFile = "ERROR: invalid --firmware parameter \nfile not found\n";
    const std::string failed = "Program terminated, DOWNLOAD FAILED!\n";
    // Some cases have several wrong arguments and so fix the order of the checks: type, net,
    // address, file. The address 4294967308 is 2^32 + 12, which would pass for board 12 if it were
    // cut to 32 bits, and "012" has to be read as decimal 12.
    const struct {
        Arguments arguments;
        int status;
        std::string ending;
    } cases[] = {
        {{"--help"}, 0, "parameter y is the CAN address of the board (0-15)\n"},
        {{"--help", "me"}, -1, syntax},
        {{"-h"}, -1, syntax},
        {{"--canDeviceType", "ecan", "--boardId", "1", "--canDeviceNum", "0", "--firmware", good}, -1, syntax},
        {words("ECAN", "4", "16", ""), -2, "ERROR: invalid --canDeviceType parameter \nmust be 'ecan' or 'pcan'\n"},
        {words("ecan", "4", "16", ""), -3, badNet},
        {words("ecan", "can1", "12", good), -3, badNet},
        {words("ecan", "", "12", good), -3, badNet},
        {words("ecan", "0", "16", ""), -4, badAddress},
        {words("ecan", "0", "-1", good), -4, badAddress},
        {words("ecan", "0", "0xC", good), -4, badAddress},
        {words("ecan", "0", "4294967308", good), -4, badAddress},
        {words("ecan", "0", "12", folder.path("missing")), -5, badFile},
        {words("ecan", "0", "12", folder.path()), -5, badFile},
        {words("pcan", "0", "12", good), -10,
         "Selecting canDeviceType pcan canDeviceNum 0, boardId 12, firmware " + good +
             "\nvorndev: ***ERROR*** could not find device <pcan>\n"
             "ERROR: no boards found \ncheck canbus cable, power supply connection etc.\n"},
        {words("ecan", "0", "15", good), -11, "ERROR: the specified board is not available \n"},
        {words("ecan", "0", "5", good), -24, "ERR: START_CMD: No ACK received from board 5\n" + failed},
        {words("ecan", "0", "12", cut), -25, "ERR: Firmware file refused at line 1\n" + failed},
        {words("ecan", "0", "12", empty), -25,
         "ERR: The file holds no data\nERR: Firmware file refused at line 1\n" + failed},
        {words("ecan", "0", "4", good), -26, "ERR: Board 4 is of the unknown type 77\n" + failed},
        {words("ecan", "0", "9", good), -26,
         "ERR: 2 boards answer at address 9: take all but one off the bus while you change its address\n"
         "ERR: They answered alike, so it may be one board heard twice: connect again to tell\n" +
             failed},
        {words("ecan", "3", "012", good), 0, ", finished!\nProgram terminated successfully!\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::PrintToString(each.arguments));
        // The case before must have left board 12 running, whatever it was refused for.
        EXPECT_EQ(board.state, sim::FlashBoard::State::RUNNING);
        // A new downloader for each case, so that no connection or list of boards carries over.
        Downloader fresh(clock);
        const std::string printed =
            test::stdoutOf([&] { EXPECT_EQ(runCommandLine(fresh, each.arguments), each.status); });
        EXPECT_THAT(printed, testing::StartsWith("Initializing prompt version of wendle...\n"));
        EXPECT_THAT(printed, testing::EndsWith(each.ending));
    }
    // The bench's device reaches the bus on whichever net, so only the options show that net 3 was
    // passed on.
    EXPECT_THAT(options, testing::HasSubstr("(CanDeviceNum 3)"));
    EXPECT_EQ(board.image(), "\xAB\xCD");
}

// The file is there when the arguments are checked, and the scripted board removes it at the first
// frame it receives. The status is therefore -23, for a file that cannot be opened, and not the -5
// of one that is not found. Board 1 is there so that connecting succeeds.
TEST_F(CommandLine, AFileThatVanishesWhileConnectingCannotBeOpened) {
    const std::string path = folder.write("firmware", "");
    bus.add<sim::FlashBoard>(1, BOARD_ZELT);
    bus.add<test::ScriptedBoard>([&](const sim::Frame&) {
        std::remove(path.c_str());
        return sim::Frames();
    });
    EXPECT_EQ(runCommandLine(downloader,
                             {"--canDeviceType", "ecan", "--canDeviceNum", "0", "--boardId", "1", "--firmware", path}),
              -23);
}

} // namespace
} // namespace vorn::wendle
