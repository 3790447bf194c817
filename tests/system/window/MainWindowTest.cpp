/*
 * Runs the program as a process against a bus of simulated boards and checks both what its main
 * window shows and what the boards received. A test sets up boards and firmware, calls start(),
 * connects, then works the window through program by row, button and dialog text. The boards are
 * shared with the simulated bus, so their fields are read and changed under bench.bus.lock(),
 * which is released before the window is driven again. Discoveries are counted from the one that
 * connecting makes, so discovered(2) waits for the first one after it.
 */
#include "WindowBench.h"

#include <vorn/sim/FlashBoard.h>
#include <vorn/sim/FortelBoard.h>

#include <algorithm>
#include <filesystem>

namespace vorn::test {
namespace {

using sim::FlashBoard;
using testing::HasSubstr;

// Board types, given as the second argument of FlashBoard. One run takes boards of a single type
// only, so the boards that tests add to join orla in a run are of type kOrla as well.
constexpr int kKelvBimo = 2;
constexpr int kKelvQuaro = 3;
constexpr int kOrla = 7;

class MainWindow : public WindowBench {
protected:
    // The board references below are member initializers, so they are bound before this body runs
    // and after the WindowBench base has made the bench they come from.
    explicit MainWindow(int dpi = 96) : WindowBench(dpi) {
        const auto held = bench.bus.lock();
        kelv.additionalInfo = "left shoulder";
        orla.additionalInfo = "left hand";
    }

    /// Downloads to the first board, answers "Download Finished", and waits for the discovery that the answer starts.
    void downloadAndAwaitTheDiscoveryAfter() {
        start();
        connect();
        ASSERT_TRUE(program->clickCell(1, "Selected"));
        ASSERT_TRUE(program->click("Start Download"));
        ASSERT_TRUE(program->waitFor("Download Finished"));
        ASSERT_TRUE(program->click("gtk-ok"));
        // The insensitive button marks a discovery in progress, so this returns in the middle of
        // it. Waiting with discovered(2) instead would return too late for the tests that close or
        // destroy the window during it.
        ASSERT_TRUE(program->waitForInsensitive("Disconnect"));
    }

    /// Falls silent at the address frame of the block at 0x0100.
    static bool missesABlock(const sim::Frame& frame) { return frame.startsWith(1) && frame.data.at(3) == 0x01; }

    /// Runs a download to the rows, which fails when `silent` misses a block, and waits for the discovery after it.
    void failARunThatLeavesBoardsInTheirBootloaders(FlashBoard& silent, std::initializer_list<int> rows) {
        {
            const auto held = bench.bus.lock();
            // The hook is not cleared afterwards, yet a later run to the same board is expected to
            // succeed. The tests therefore rely on it silencing the board once, until silent is
            // set back to false.
            silent.fallsSilentAt = missesABlock;
        }
        firmwareFile = writeFirmware(40);
        start();
        connect();
        for (const int row : rows) {
            ASSERT_TRUE(program->clickCell(row, "Selected"));
        }
        ASSERT_TRUE(program->click("Start Download"));
        ASSERT_TRUE(program->waitFor("Download failed"));
        {
            // The board must answer again before the dialog is dismissed, because dismissing it
            // starts the discovery that has to find the board.
            const auto held = bench.bus.lock();
            silent.silent = false;
        }
        ASSERT_TRUE(program->answer("Download failed"));
        ASSERT_TRUE(discovered(2));
    }

    // The order of these members fixes the rows in the window: kelv is row 0, orla row 1 and
    // fortel row 2, and the first board that a test adds is row 3 whatever its address. The
    // references are still used after further add() calls, so adding a board must not move the
    // earlier ones.
    FlashBoard& kelv = bench.bus.add<FlashBoard>(1, kKelvQuaro);
    FlashBoard& orla = bench.bus.add<FlashBoard>(5, kOrla);
    sim::FortelBoard& fortel = bench.bus.add<sim::FortelBoard>(13);
};

TEST_F(MainWindow, DownloadsToTheSelectedBoardsOfOneType) {
    start();
    const std::string chosen = folder.path("other.hex");
    // The file is moved, not copied, so the download further down can only succeed if the program
    // reads the path chosen in the window.
    std::filesystem::rename(writeFirmware(120), chosen);
    ASSERT_TRUE(program->chooseFile("firmware file", chosen));
    ASSERT_TRUE(program->process().waitForOutput("New file has been selected"));
    // Read while the program is still running, so the choice has to be stored when it is made and
    // not at exit.
    EXPECT_EQ(folder.read("config.txt"), chosen + "\ncalib\n");
    ASSERT_TRUE(program->hover("firmware file"));
    EXPECT_TRUE(program->waitFor(chosen)) << "the tooltip shows the whole path";
    connect();
    // Row 2 is the last of the three, so once its cell can be used the whole list is there.
    ASSERT_TRUE(program->waitFor("2 Selected", true));
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->clickCell(0, "Selected"));
    // Row 0 is of another type than row 1, which is already selected. The refusal leaves row 1
    // selected, and the download that follows goes to orla alone.
    ASSERT_TRUE(program->answer("Impossible to select this board!"));

    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Download Finished"));
    ASSERT_TRUE(discovered(2)) << "answering starts a new discovery";
    {
        const auto held = bench.bus.lock();
        EXPECT_EQ(orla.image(), image);
        EXPECT_EQ(orla.state, FlashBoard::State::RUNNING);
        EXPECT_TRUE(kelv.flash.empty());
        EXPECT_TRUE(fortel.flash.empty());
    }
    ASSERT_TRUE(program->click("Select All"));
    // Select All gets past the refusal made for a single cell, so the types have to be compared
    // again when the run starts.
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Impossible to download to these boards"));
    EXPECT_THAT(program->process().output(), HasSubstr("ERR: Boards 1 and 5 are of different types"));

    ASSERT_TRUE(program->click("Disconnect"));
    ASSERT_TRUE(program->answer("Driver Stopped"));
    ASSERT_TRUE(program->waitFor("Connect", true));
}

TEST_F(MainWindow, AFailedDownloadSaysWhereAndCanBeTriedAgain) {
    {
        const auto held = bench.bus.lock();
        // This takes effect only in the second attempt below. In the first the board is silent
        // from the start, so the run ends before any address frame is sent.
        orla.fallsSilentAt = [](const sim::Frame& frame) { return frame.startsWith(1) && frame.data.at(3) == 0x04; };
    }
    start();
    connect();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    // A board that went silent after it was found does not even start.
    {
        const auto held = bench.bus.lock();
        orla.silent = true;
    }
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Unable to start the board"));
    EXPECT_TRUE(program->waitForText("Check the CAN cable and the power of the boards"));
    {
        const auto held = bench.bus.lock();
        orla.silent = false;
    }
    ASSERT_TRUE(program->answer("Unable to start the board"));

    // Nothing is selected anew here: a run that could not start keeps the selection, whereas the
    // discovery after a failed run clears it, as the "No Boards selected!" answer below shows.
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Download failed"));
    EXPECT_THAT(program->process().output(), HasSubstr("ERR: Download stopped at line 65"));
    EXPECT_TRUE(program->waitForText("Check the CAN cable and the power of the boards"));
    EXPECT_TRUE(program->waitFor("progress 0.38")) << "50 of 130 lines";
    {
        const auto held = bench.bus.lock();
        orla.silent = false;
    }
    ASSERT_TRUE(program->answer("Download failed"));
    ASSERT_TRUE(discovered(2));
    // A run that is refused at once starts from an empty bar, not from where the failed one stopped.
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("No Boards selected!"));
    EXPECT_TRUE(program->waitFor("progress 0.00"));

    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Download Finished"));
    const auto held = bench.bus.lock();
    EXPECT_EQ(orla.image(), image);
}

TEST_F(MainWindow, RefusesABoardWhoseAddressAnotherHas) {
    // The twin becomes row 3 and is never selected. Selecting orla alone must still be refused,
    // since frames for address 5 would reach both boards.
    auto& twin = bench.bus.add<FlashBoard>(5, kOrla);
    start();
    connect();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Impossible to download to these boards"));
    EXPECT_TRUE(program->waitForText("2 boards answer at address 5: take all but one off the bus"));
    ASSERT_TRUE(program->answer("Impossible to download to these boards"));
    const auto held = bench.bus.lock();
    // Both boards still running shows that the refusal came before any board was sent into its
    // bootloader.
    EXPECT_EQ(orla.state, FlashBoard::State::RUNNING);
    EXPECT_EQ(twin.state, FlashBoard::State::RUNNING);
}

TEST_F(MainWindow, ABoardThatARunLeftInItsBootloaderMustBeInTheNextRun) {
    auto& second = bench.bus.add<FlashBoard>(6, kOrla);
    // Rows 1 and 3 are the boards at 5 and 6. Only the one at 6 misses a block, but the failed run
    // stops neither, so both are marked NOT STOPPED while row 0, which took no part, stays
    // RUNNING.
    ASSERT_NO_FATAL_FAILURE(failARunThatLeavesBoardsInTheirBootloaders(second, {1, 3}));
    EXPECT_TRUE(program->waitForCell(0, "Status", "RUNNING"));
    EXPECT_TRUE(program->waitForCell(1, "Status", "NOT STOPPED"));
    EXPECT_TRUE(program->waitForCell(3, "Status", "NOT STOPPED"));
    EXPECT_THAT(program->clippedTexts(), testing::IsEmpty());

    // Every line goes to every board that is in its bootloader, and the stop would start what it got.
    bench.bus.takeHeard();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Impossible to download to these boards"));
    const std::string refusal = "ERR: Board 6 may still be in its bootloader, which a run started and did not stop\n"
                                "ERR: Select it too, or switch it off and on and press Disconnect";
    // The window's text is matched with its lines joined by spaces, while the process output keeps
    // the line break, so the same message is needed in two forms.
    std::string shown = refusal;
    std::ranges::replace(shown, '\n', ' ');
    EXPECT_TRUE(program->waitForText(shown));
    ASSERT_TRUE(program->answer("Impossible to download to these boards"));
    EXPECT_THAT(program->process().output(), HasSubstr(refusal));
    {
        const auto held = bench.bus.lock();
        // The record of frames was emptied just before the click, so an empty one here means that
        // the refused run sent nothing at all.
        EXPECT_THAT(bench.bus.heard(), testing::IsEmpty());
        EXPECT_EQ(second.state, FlashBoard::State::LOADING);
    }

    // Row 1 is still selected from the refused attempt, so this click adds the second board and
    // the run now covers both that were left in their bootloaders.
    ASSERT_TRUE(program->clickCell(3, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Download Finished"));
    // Connecting was the first discovery and the one after the failed run the second. The refused
    // run started none, so this is the third.
    ASSERT_TRUE(discovered(3));
    EXPECT_TRUE(program->waitForCell(1, "Status", "RUNNING"));
    EXPECT_TRUE(program->waitForCell(3, "Status", "RUNNING"));
    {
        const auto held = bench.bus.lock();
        EXPECT_EQ(orla.image(), image);
        EXPECT_EQ(second.image(), image);
        EXPECT_EQ(second.state, FlashBoard::State::RUNNING);
        orla.fallsSilentAt = missesABlock;
    }

    // After Disconnect the boards may have been switched off and on.
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Download failed"));
    {
        // Stands in for switching the board off and on: it answers again and runs. The window must
        // nevertheless show NOT STOPPED after the next discovery, because the mark comes from what
        // the program remembers of the run and lasts until Disconnect.
        const auto held = bench.bus.lock();
        orla.silent = false;
        orla.state = FlashBoard::State::RUNNING;
    }
    ASSERT_TRUE(program->answer("Download failed"));
    EXPECT_TRUE(program->waitForCell(1, "Status", "NOT STOPPED"));
    ASSERT_TRUE(program->click("Disconnect"));
    ASSERT_TRUE(program->answer("Driver Stopped"));
    connect();
    EXPECT_TRUE(program->waitForCell(1, "Status", "RUNNING"));
    // Row 1 is left out on purpose. Had its mark outlived the reconnection, this run would be
    // refused as the earlier one was.
    ASSERT_TRUE(program->clickCell(3, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Download Finished"));
}

TEST_F(MainWindow, TheRefusalOfSeveralBoardsLeftInTheirBootloadersFitsTheScreen) {
    FlashBoard& first = bench.bus.add<FlashBoard>(6, kOrla);
    bench.bus.add<FlashBoard>(7, kOrla);
    bench.bus.add<FlashBoard>(8, kOrla);
    ASSERT_NO_FATAL_FAILURE(failARunThatLeavesBoardsInTheirBootloaders(first, {1, 3, 4, 5}));
    // The failed run covered addresses 5, 6, 7 and 8. Selecting only row 3, which is address 6,
    // leaves 5, 7 and 8 to be named, which gives the longer plural form of the message.
    ASSERT_TRUE(program->clickCell(3, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(
        program->waitForText("ERR: Boards 5, 7 and 8 may still be in their bootloaders, which a run started and "
                             "did not stop ERR: Select them too, or switch them off and on and press "
                             "Disconnect"));
    const std::optional<Widget> dialog = program->waitFor("Error");
    ASSERT_TRUE(dialog);
    // Room is left for a window manager's frame on a screen 1024 pixels wide.
    EXPECT_LE(dialog->width, 1000);
    ASSERT_TRUE(program->answer("Impossible to download to these boards"));
}

TEST_F(MainWindow, RefusesAFileThatIsNotWrittenAsItReadsBeforeTouchingTheBoard) {
    // The third record writes over the second's last byte.
    firmwareFile = folder.write("overlap.hex", ":02000004ABCD82\n:0412340000010203B0\n:02123700ABCD3D\n:00000001FF\n");
    start();
    connect();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->waitFor("Download failed"));
    // The first record sets the upper address half to 0xABCD. The second puts four bytes at 0x1234
    // to 0x1237 and the third begins at 0x1237, so the first address written twice is 0xABCD1237.
    // Lines are counted from 1 and include the address record.
    EXPECT_TRUE(program->waitForText("ERR: The data at 0xABCD1237 overlap those of line 2 "
                                     "ERR: Firmware file refused at line 3"));
    ASSERT_TRUE(program->answer("Download failed"));
    const auto held = bench.bus.lock();
    // Empty flash and a running board show that the whole file is checked before the board is told
    // to start loading.
    EXPECT_TRUE(orla.flash.empty());
    EXPECT_EQ(orla.state, FlashBoard::State::RUNNING);
}

/// At each resolution of the screen that the test is given.
class MainWindowAtResolution : public MainWindow, public testing::WithParamInterface<int> {
protected:
    // GetParam() is a static function of the parameter interface, so it can be called here
    // although that second base is constructed only after MainWindow.
    MainWindowAtResolution() : MainWindow(GetParam()) {}
};

TEST_P(MainWindowAtResolution, ShowsEveryTextWhole) {
    {
        const auto held = bench.bus.lock();
        kelv.additionalInfo = "right shoulder, joint 3, spare 2";
        bench.bus.add<FlashBoard>(2, kKelvBimo);
        for (int address = 6; address < 12; ++address) {
            bench.bus.add<FlashBoard>(address, kOrla); // enough rows for the scroll bar to show
        }
    }
    start();
    connect();
    ASSERT_TRUE(program->waitFor("Disconnect", true));
    // Three fixture boards, one at address 2 and six at 6 to 11 make ten rows, 0 to 9. Waiting for
    // row 9 makes sure that the list is complete before the texts are measured.
    ASSERT_TRUE(program->waitFor("9 Additional Info"));
    EXPECT_THAT(program->clippedTexts(), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowAtResolution, testing::Values(96, 120, 144));

TEST_F(MainWindow, ChangesAnAddressAndAnInformationText) {
    start();
    connect();
    ASSERT_TRUE(program->editCell(0, "ID", "4"));
    ASSERT_TRUE(program->answer("Do you really want to change the can address of this board?    "
                                "CURRENT CAN ADDRESS 1 WILL BE CHANGED IN 4",
                                "gtk-yes"));
    // A confirmed change starts a discovery. The next edit waits for its end so that it does not
    // act on a list that is being renewed.
    ASSERT_TRUE(discovered(2));
    ASSERT_TRUE(program->editCell(1, "Additional Info", "right hand"));
    ASSERT_TRUE(program->answer("Do you really want to change the additional info field of this board?", "gtk-yes"));
    ASSERT_TRUE(discovered(3));
    const auto held = bench.bus.lock();
    EXPECT_EQ(kelv.address, 4);
    EXPECT_EQ(orla.additionalInfo, "right hand");
}

TEST_F(MainWindow, ShowsARunStartingBeforeItWaitsOnTheBoards) {
    start();
    connect();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->answer("Download Finished"));
    // 100 / 131 is 0.763, so the bar still stands at 0.76 after a finished run. This is what makes
    // the 0.00 expected below meaningful: the second run has to reset it.
    ASSERT_TRUE(program->waitFor("progress 0.76")) << "100 of 131 lines";
    ASSERT_TRUE(discovered(2));

    ASSERT_TRUE(program->clickCell(1, "Selected"));
    {
        const auto held = bench.bus.lock();
        // A board that does not answer keeps the program waiting at the start of the run, which
        // leaves time to observe the window in that state.
        orla.silent = true;
    }
    ASSERT_TRUE(program->click("Start Download"));
    // Shown while the window waits for the board to start, as it is only then: the controls are insensitive, and the
    // bar starts from nothing.
    const auto startShown = [&] {
        // One snapshot serves all three checks, so they have to hold at the same moment. Three
        // separate waits could each be met at a different time.
        const std::vector<Widget> shown = program->widgets();
        // Sensitivity is ignored for progress keys, so the true passed with "progress 0.00" has no
        // effect.
        const auto has = [&](std::string_view key, bool sensitive) {
            return std::ranges::any_of(shown, [&](const Widget& widget) {
                return widget.key == key && (widget.sensitive == sensitive || key.starts_with("progress"));
            });
        };
        return has("Start Download", false) && has("Disconnect", false) && has("progress 0.00", true);
    };
    EXPECT_TRUE(eventually(startShown));
    ASSERT_TRUE(program->answer("Unable to start the board"));
    EXPECT_TRUE(program->waitFor("Start Download", true));
}

TEST_F(MainWindow, CarriesOutACloseAskedDuringConnectOnceItHasEnded) {
    start();
    // Connect is clicked directly instead of through connect(), so that the close can be asked
    // while connecting is still under way.
    ASSERT_TRUE(program->click("Connect"));
    // Shown while the bus settles and the boards are found.
    ASSERT_TRUE(program->waitForInsensitive("Connect"));
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
    // The count of boards is in the output only if the discovery ran to its end, so the close was
    // put off and did not cut it short.
    EXPECT_THAT(program->process().output(), HasSubstr("CONNECTED: 3 Boards found"));
}

TEST_F(MainWindow, ClosesOnlyOnceTheDownloadHasEnded) {
    // A long file keeps the run going well past "1% done", so that the close falls inside the
    // download.
    firmwareFile = writeFirmware(400);
    start();
    connect();
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Start Download"));
    ASSERT_TRUE(program->process().waitForOutput("1% done"));
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
    const auto held = bench.bus.lock();
    // The board is examined after the process has ended. A complete image shows that closing did
    // not cut the run off.
    EXPECT_EQ(orla.image(), image);
    EXPECT_EQ(orla.state, FlashBoard::State::RUNNING) << "the run ended with its stop command";
}

TEST_F(MainWindow, CarriesOutACloseAskedDuringTheDiscoveryAfterADownload) {
    ASSERT_NO_FATAL_FAILURE(downloadAndAwaitTheDiscoveryAfter());
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
    // Checked after the exit: the second discovery must have been completed, not abandoned, before
    // the program ended.
    EXPECT_TRUE(discovered(2));
}

TEST_F(MainWindow, EndsQuietlyWhenItsWindowIsDestroyedDuringTheDiscoveryAfterADownload) {
    ASSERT_NO_FATAL_FAILURE(downloadAndAwaitTheDiscoveryAfter());
    // Destroying the window, unlike asking it to close, gives the program no chance to put it off,
    // and the toolkit complains of it. That one complaint is allowed here before it can occur.
    allowedComplaint = "unexpectedly destroyed";
    ASSERT_TRUE(program->destroy(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
    // Nor does the toolkit warn of anything else.
}

} // namespace
} // namespace vorn::test
