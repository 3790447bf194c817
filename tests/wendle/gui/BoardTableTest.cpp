/*
 * Exercises the logic behind the board list, apart from any window: which boards may be selected
 * or calibrated, what an edited cell asks for, how a row is worded and which boards a run left
 * started. UnstoppedBoards carries its state from run to run, so its test is one long sequence in
 * which each step builds on those before it. The FileText and Settings tests cover what is read
 * from and written to disk, using a temporary folder of their own.
 */
#include "gui/BoardTable.h"
#include "gui/FileText.h"
#include "gui/Settings.h"

#include "support/TempFolder.h"

#include <gmock/gmock.h>

namespace vorn::wendle {
namespace {

// A board that is running and not selected unless the test says otherwise, so that each test shows
// just the properties it depends on.
BoardInfo board(int type, bool selected = false, int status = STATUS_RUNNING) {
    BoardInfo info;
    info.type = type;
    info.selected = selected;
    info.status = status;
    return info;
}

TEST(BoardTable, SelectionStaysWithinOneType) {
    const std::vector<BoardInfo> none{board(BOARD_ORLA), board(BOARD_FORTEL)};
    EXPECT_TRUE(maySelect(none, 0));
    EXPECT_TRUE(maySelect(none, 1));
    const std::vector<BoardInfo> oneOrla{board(BOARD_ORLA, true), board(BOARD_FORTEL), board(BOARD_ORLA)};
    EXPECT_TRUE(maySelect(oneOrla, 0)) << "a selected board may be deselected";
    EXPECT_FALSE(maySelect(oneOrla, 1));
    EXPECT_TRUE(maySelect(oneOrla, 2));
    // Index 3 is one past the last board and is refused, not looked up.
    EXPECT_FALSE(maySelect(oneOrla, 3));
}

// The result is an index into the list. It needs exactly one selected board, of type Fortel and in
// the running state; each line after the first breaks one of these conditions.
TEST(BoardTable, OnlyOneRunningFortelCanBeCalibrated) {
    EXPECT_EQ(boardToCalibrate({board(BOARD_ORLA), board(BOARD_FORTEL, true)}), 1U);
    EXPECT_EQ(boardToCalibrate({board(BOARD_FORTEL, true), board(BOARD_FORTEL, true)}), std::nullopt);
    EXPECT_EQ(boardToCalibrate({board(BOARD_FORTEL, true, STATUS_WAITING)}), std::nullopt);
    EXPECT_EQ(boardToCalibrate({board(BOARD_ORLA, true)}), std::nullopt);
    EXPECT_EQ(boardToCalibrate({board(BOARD_FORTEL)}), std::nullopt);
}

TEST(BoardTable, AnEditedAddressIsADecimalFromOneToFifteen) {
    // The board already has address 3, so "3" asks for nothing and gives no address, just like
    // text that is out of range or not wholly a number.
    const struct {
        const char* text;
        std::optional<int> address;
    } cases[] = {{"5", 5},   {"15", 15},  {"1", 1},   {"0", {}}, {"16", {}},
                 {"-3", {}}, {"abc", {}}, {"5x", {}}, {"", {}},  {"3", {}}};
    for (const auto& [text, address] : cases) {
        EXPECT_EQ(requestedAddress(text, 3), address) << text;
    }
}

TEST(BoardTable, RowsShowBoardTextsSafely) {
    BoardInfo info = board(BOARD_FORTEL);
    info.address = 13;
    info.version = 0x2A;
    info.serial = "SN\xFF";
    info.additionalInfo = std::string(40, 'a');
    const BoardRow row = rowOf(info);
    EXPECT_EQ(row.type, "Fortel (DSPIC)");
    EXPECT_EQ(row.version, "2A");
    // EF BF BD is U+FFFD in UTF-8, the replacement character, standing in for the byte FF, which
    // is not valid UTF-8.
    EXPECT_EQ(row.serial, "SN\xEF\xBF\xBD");
    EXPECT_EQ(row.additionalInfo, std::string(32, 'a'));

    EXPECT_EQ(requestedInfo(row.additionalInfo, row), std::nullopt) << "unchanged";
    EXPECT_EQ(requestedInfo(std::string(40, 'b'), row), std::string(32, 'b'));
    // The text for a board is 32 bytes long: "abc" is filled up with 29 zero bytes, and 40 letters
    // are cut to 32. The zeros are part of the string, hence the explicit count.
    EXPECT_EQ(requestedInfo("abc", row), std::string("abc") + std::string(29, '\0'));
}

TEST(BoardTable, BoardsThatARunLeftStartedMustBeInTheNextOne) {
    std::vector<BoardInfo> boards;
    for (const int address : {3, 5, 6, 7}) {
        boards.push_back(board(BOARD_ORLA));
        boards.back().address = address;
    }
    // Sets the whole selection anew: a board whose address is not in the set is deselected.
    const auto select = [&boards](const std::set<int>& addresses) {
        for (BoardInfo& each : boards) {
            each.selected = addresses.contains(each.address);
        }
    };
    UnstoppedBoards unstopped;
    // A start that went unacknowledged may have been heard: the run's list has that board too.
    select({3, 5, 6});
    unstopped.noteRun(boards, {DOWNLOAD_CANNOT_START, "", {3, 5}});
    // A run refused for its selection names no boards, and it must not make the list forget 3 and
    // 5.
    unstopped.noteRun(boards, {DOWNLOAD_BAD_SELECTION});
    EXPECT_TRUE(unstopped.contains(3) && unstopped.contains(5));
    // Board 6 was selected for the run but is not in its list, so being selected does not by
    // itself mark a board.
    EXPECT_FALSE(unstopped.contains(6));
    // The mark replaces RUNNING only; another status, as WAITING_ACK below, is shown in spite of
    // it.
    EXPECT_EQ(rowOf(boards[0], true).status, "NOT STOPPED");
    EXPECT_EQ(rowOf(boards[2], false).status, "RUNNING");
    boards[0].status = STATUS_WAITING_ACK;
    EXPECT_EQ(rowOf(boards[0], true).status, "WAITING_ACK") << "a run's own statuses show while it runs";
    boards[0].status = STATUS_RUNNING;

    // Boards 3 and 5 are both selected here. That 6 comes along does not matter.
    EXPECT_EQ(unstopped.refusal(boards), std::nullopt);
    select({});
    EXPECT_EQ(unstopped.refusal(boards), std::nullopt) << "a run of nothing is refused for that";
    select({5, 6});
    // Only boards left started and not selected are named: 5 is selected, so 3 stands alone and
    // the message is in the singular.
    EXPECT_EQ(unstopped.refusal(boards), "ERR: Board 3 may still be in its bootloader, which a run started and did not "
                                         "stop\nERR: Select it too, or switch it off and on and press Disconnect");
    // Adds 6 to the list. Board 3 had no part in this run and stays on it, so the next refusal
    // names 3, 5 and 6.
    unstopped.noteRun(boards, {DOWNLOAD_FAILED, "", {5, 6}});
    select({7});
    EXPECT_EQ(unstopped.refusal(boards), "ERR: Boards 3, 5 and 6 may still be in their bootloaders, which a run "
                                         "started and did not stop\nERR: Select them too, or switch them off and on "
                                         "and press Disconnect");

    // One that is no longer found is still left; one that a run reached its stop with is not.
    boards.erase(boards.begin());
    select({5, 6});
    // After a run that ends well, the boards it names are taken off the list, where after a failed
    // one they were put on it. Board 3 remains although it is no longer in the table.
    unstopped.noteRun(boards, {DOWNLOAD_OK, "", {5, 6}});
    EXPECT_FALSE(unstopped.contains(5) || unstopped.contains(6));
    EXPECT_THAT(unstopped.refusal(boards), testing::Optional(testing::StartsWith("ERR: Board 3 may still")));
    unstopped.clear();
    EXPECT_EQ(unstopped.refusal(boards), std::nullopt);
}

TEST(FileText, OnlyValidUtf8PassesUnchanged) {
    // Each byte that belongs to no valid sequence gets its own replacement character, so the three
    // bytes of a surrogate give three. The last row encodes a value above U+10FFFF, the highest
    // there is. After the stray E9 the z survives, as reading resumes with the next byte.
    const struct {
        const char* bytes;
        const char* shown;
    } cases[] = {
        {"left wrist", "left wrist"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x94\xA7", "\xF0\x9F\x94\xA7"},
        {"a\xE9z", "a\xEF\xBF\xBDz"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(displayable(bytes), shown) << bytes;
    }
}

TEST(FileText, LinesEndInLfOrCrLf) {
    // An empty line in the middle counts, but a line break at the end does not open another line.
    EXPECT_THAT(splitLines("a\r\nb\n\nc"), testing::ElementsAre("a", "b", "", "c"));
    EXPECT_THAT(splitLines("a\n"), testing::ElementsAre("a"));
    EXPECT_THAT(splitLines(""), testing::IsEmpty());
}

TEST(FileText, AFileThatCannotBeReplacedStaysAsItWas) {
    const test::TempFolder folder;
    // An empty string means success; otherwise the function returns a text.
    EXPECT_EQ(replaceFile(folder.path("saved"), "one\n"), "");
    EXPECT_EQ(folder.read("saved"), "one\n");
    EXPECT_EQ(replaceFile(folder.path("saved"), "two\n"), "");
    EXPECT_EQ(folder.read("saved"), "two\n");

    // Writing a file below "taken" makes it a folder, which a file cannot replace.
    folder.write("taken/inside", "kept");
    EXPECT_NE(replaceFile(folder.path("taken"), "three\n"), "");
    EXPECT_EQ(folder.read("taken/inside"), "kept");
    // A failed attempt must not leave its new file lying beside the old one.
    EXPECT_FALSE(std::filesystem::exists(folder.path("taken.new")));
    // The parent folder does not exist, and it is not created for the caller.
    EXPECT_NE(replaceFile(folder.path("missing/saved"), "four\n"), "");
}

TEST(Settings, KeepTheFirmwareAndTheCalibrationSwitch) {
    const test::TempFolder folder;
    const std::string file = folder.path("config.txt");
    // No file exists yet: reading gives the defaults and is no failure.
    Settings settings = readSettings(file);
    EXPECT_EQ(settings.firmware, std::nullopt);
    EXPECT_FALSE(settings.calibration);

    folder.write("config.txt", "/boards/arm.hex\r\ncalib\r\n");
    settings = readSettings(file);
    EXPECT_EQ(settings.firmware, "/boards/arm.hex");
    EXPECT_TRUE(settings.calibration);

    settings.firmware = "/boards/hand.hex";
    ASSERT_TRUE(writeSettings(file, settings));
    // The firmware's path has the first line and the switch is the line "calib", which is left out
    // when it is off. Lines read with CR LF are written back with LF.
    EXPECT_EQ(folder.read("config.txt"), "/boards/hand.hex\ncalib\n");
    settings.calibration = false;
    ASSERT_TRUE(writeSettings(file, settings));
    EXPECT_EQ(folder.read("config.txt"), "/boards/hand.hex\n");
    EXPECT_FALSE(readSettings(file).calibration);
}

} // namespace
} // namespace vorn::wendle
