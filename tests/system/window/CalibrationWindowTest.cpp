/*
 * Drives the calibration window of the real program through its widgets and compares what it
 * shows, prints and saves with a simulated board at address 13. A test sets up the board, opens
 * the window, acts on it as a user would, and waits for a printed line, a widget or a change in
 * the board. The board's fields are shared with the running bus, so they are read and changed
 * under the bus lock. Progress is mostly counted in the window's reading steps, seen as requests
 * that reach the board, and not in elapsed time. Faults such as silence, late replies or a missing
 * command are switched on and off while the program runs.
 */
#include "WindowBench.h"

#include "gui/CalibrationFile.h"

#include <vorn/sim/FortelBoard.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ranges>
#include <set>

namespace vorn::test {
namespace {

using sim::FortelBoard;
using testing::HasSubstr;
using testing::Not;
using wendle::CalibrationFile;
using wendle::formatCalibrationFile;

// The title doubles as the key by which tests find the window. Its number must match the address
// that the fixture gives to `fortel`.
constexpr const char* kWindow = "Calibration of fortel board ID: 13";

/// The values of a file as the board keeps them.
FortelBoard::Calibration calibrationOf(const CalibrationFile& file) {
    // The file holds its matrix as one row of 36 numbers, channel by channel, and the board as six
    // rows of six. Element 2,3 is therefore number 2 * 6 + 3 = 15. Full scales and gain sit inside
    // the file's matrix part, offsets and biases outside it.
    FortelBoard::Calibration calibration;
    calibration.serial = file.serial;
    for (int channel = 0; channel < 6; ++channel) {
        calibration.offsets[channel] = file.offsets[channel];
        calibration.biases[channel] = file.biases[channel];
        calibration.fullScales[channel] = file.matrix.fullScales[channel];
        for (int column = 0; column < 6; ++column) {
            calibration.matrix[channel][column] = file.matrix.matrix[channel * 6 + column];
        }
    }
    calibration.gain = file.matrix.gain;
    return calibration;
}

// Puts a board at address 1 beside the one at 13, so the calibrated board is not the first in the
// table. The helpers that look at the board take the bus lock themselves and hand back copies.
class CalibrationWindow : public WindowBench {
protected:
    // The resolution is fixed when the bench is built, so a test for another one needs a derived
    // fixture that passes it on.
    explicit CalibrationWindow(int dpi = 96) : WindowBench(dpi) {}

    // Ends once the window is there, which is before it need have read anything from the board.
    // Tests that depend on a reading wait for it themselves.
    void openWindow() {
        start();
        connect();
        // Row 1 is board 13, since board 1 takes the row before it. The wait for the title
        // confirms the choice.
        ASSERT_TRUE(program->clickCell(1, "Selected"));
        ASSERT_TRUE(program->click("Calibrate"));
        ASSERT_TRUE(program->waitFor(kWindow));
    }

    // The copy is made before the hold ends, so the result is one consistent state that later
    // frames cannot change.
    FortelBoard::Calibration boardCalibration() const {
        const auto held = bench.bus.lock();
        return fortel.calibration;
    }

    // True means only that the file was chosen and the button clicked. Callers still have to wait
    // for a printed line or a dialog to learn how the load ended.
    [[nodiscard]] bool load(const std::string& file) {
        return program->chooseFile("calibration file", file) && program->click("Load Calibration File");
    }

    /// Waits for the error dialog of an action, with the lines it printed, and answers it.
    [[nodiscard]] bool failed(std::string_view action, std::string_view lines) {
        return program->waitFor(action) && program->answer(lines);
    }

    // How often the board has heard a command. Tests note the count and wait for it to grow, so
    // they compare differences and not absolute numbers.
    int heard(std::uint8_t command) const {
        const auto held = bench.bus.lock();
        return fortel.heard[command];
    }

    void setSilent(bool silent) {
        const auto held = bench.bus.lock();
        fortel.silent = silent;
    }

    /// The steps that the window has begun since it opened: each asks first whether the EEPROM is saved.
    int steps() const { return heard(0x1B); }

    /// The status lines that the window shows until `done`.
    std::set<std::string> statusLinesUntil(const std::function<bool()>& done) const {
        // A set, because the same line is seen on many polls. An empty result means that no poll
        // found a complaint.
        std::set<std::string> lines;
        EXPECT_TRUE(eventually([&] {
            // The widgets are read before `done` is asked, so what shows on the last poll is
            // counted too.
            for (const Widget& widget : program->widgets()) {
                if (widget.key.starts_with("The board does not")) {
                    lines.insert(widget.key);
                }
            }
            return done();
        }));
        return lines;
    }

    /// What the computers sent the board since the last call, as "code channel value" for each frame that sets
    /// something.
    std::vector<std::string> settingsSent() {
        std::vector<std::string> sent;
        // Taking the frames also empties the bus's record. Some tests call this and drop the
        // result, so that the next call covers only what follows.
        for (const sim::Frame& frame : bench.bus.takeHeard()) {
            // 0x20D is 0x200 plus the board's address 13. An empty frame is passed over before its
            // first byte is looked at.
            if (frame.id == 0x20D && !frame.data.empty() && !isRequest(frame.data[0])) {
                sent.push_back(frame.toString());
            }
        }
        return sent;
    }

    /// Another computer that asks the board at that address, over and over, for each of `requests`.
    void addAsker(int address, const std::vector<std::vector<std::uint8_t>>& requests, double perSecond) {
        // Address 14 gives the identifier 0x20E. The frames are put together first, and the lock
        // is taken only to add the sender.
        sim::Frames frames;
        for (const std::vector<std::uint8_t>& request : requests) {
            frames.push_back({0x200U + static_cast<unsigned int>(address), request});
        }
        const auto held = bench.bus.lock();
        bench.bus.addSender(frames, perSecond);
    }

    /// The requests with which the window reads a board.
    static std::vector<std::vector<std::uint8_t>> everything() {
        // Three requests for the board as a whole and twelve for each channel, 3 + 6 * 12 = 75 in
        // all. Every command used here must also be known to isRequest().
        std::vector<std::vector<std::uint8_t>> requests{{0x1B}, {0x1A}, {0x12}};
        for (std::uint8_t channel = 0; channel < 6; ++channel) {
            for (const std::uint8_t command : {0x0B, 0x14, 0x16, 0x18}) {
                requests.push_back({command, channel});
            }
            requests.push_back({0x0C, channel, 0});
            requests.push_back({0x0C, channel, 1});
            for (std::uint8_t column = 0; column < 6; ++column) {
                requests.push_back({0x0A, channel, column});
            }
        }
        return requests;
    }

    /// What the Minimum column shows for raw readings that stay where the board's offsets put them.
    std::vector<std::string> rawReadings() const {
        // One hold covers all six channels, so the texts belong to a single state of the board.
        const auto held = bench.bus.lock();
        std::vector<std::string> texts;
        for (int channel = 0; channel < 6; ++channel) {
            texts.push_back(std::to_string(fortel.rawValue(channel)));
        }
        return texts;
    }

    // The commands that only ask. settingsSent() takes whatever is not listed here for a setting,
    // so a new request has to be added or it would be reported as a change to the board.
    static bool isRequest(std::uint8_t command) {
        return command == 0x0A || command == 0x0B || command == 0x0C || command == 0x12 || command == 0x14 ||
               command == 0x16 || command == 0x18 || command == 0x1A || command == 0x1B;
    }

    /// The texts of the channels' labels under a heading of the channel table, from channel 0 to 5.
    std::vector<std::string> column(std::string_view heading) const {
        // The window's own widgets, which follow it up to the next window.
        std::vector<Widget> shown = program->widgets();
        // Several windows can be open at once, and their widgets come in one list. Starting at
        // this window's title keeps labels of the main window out of the column.
        auto first = std::ranges::find_if(shown, [](const Widget& w) { return w.key == kWindow; });
        // The search starts one past the window, which would otherwise be found as its own end.
        // When the window is missing, `first` is already the end and must not be advanced; the
        // range is then empty and so is the result.
        const auto last = std::find_if(first == shown.end() ? first : first + 1, shown.end(), [](const Widget& w) {
            return w.kind == "GtkWindow" || w.kind == "GtkDialog" || w.kind == "GtkFileChooserDialog";
        });
        const std::vector<Widget> own(first, last);
        const auto top = std::ranges::find_if(own, [&](const Widget& w) { return w.key == heading; });
        if (top == own.end()) {
            return {};
        }
        std::vector<Widget> cells;
        for (const Widget& w : own) {
            // The cell and the heading must overlap sideways. With a heading from 100 to 160, a
            // label from 150 to 190 counts as under it, and one that starts at 160 does not.
            const bool under = w.x < top->x + top->width && top->x < w.x + w.width;
            if (w.kind == "GtkLabel" && w.y > top->y && under) {
                cells.push_back(w);
            }
        }
        // Sorted from top to bottom, so the place in the result is the channel number whatever
        // order the widgets were listed in.
        std::ranges::sort(cells, {}, &Widget::y);
        std::vector<std::string> texts;
        // Drops labels further down that happen to lie under the heading too. The minimum keeps
        // resize() from adding blank cells when there are fewer than six.
        cells.resize(std::min<std::size_t>(cells.size(), 6));
        texts.reserve(cells.size());
        for (const Widget& cell : cells) {
            texts.push_back(cell.key);
        }
        return texts;
    }

    /// Whether a widget shows that text now.
    bool shows(std::string_view text) const {
        // Looks once, without waiting, through the widgets of every window and matches part of a
        // text. To await something, use waitFor or wrap this in eventually.
        return std::ranges::any_of(program->widgets(),
                                   [&](const Widget& widget) { return widget.key.find(text) != std::string::npos; });
    }

    /// The first line of the file that the window saved.
    std::string savedSerial() const {
        const std::string saved = folder.read("WendleDataV2.dat");
        // The serial is the first line of the format. A file without a line break would be given
        // back whole, since find() then returns npos.
        return saved.substr(0, saved.find('\n'));
    }

    // The bench belongs to the base class, so it is already built when these two members add their
    // boards to its bus.
    sim::FlashBoard& kelv = bench.bus.add<sim::FlashBoard>(1, 3);
    FortelBoard& fortel = bench.bus.add<FortelBoard>(13);
};

TEST_F(CalibrationWindow, LoadsAdjustsSavesAndWritesTheCalibration) {
    CalibrationFile file{
        "SN042", {300, 310, 320, 330, 340, 350}, {{}, 2, {1000, 1100, 1200, 30, 31, 32}}, {1, 2, 3, 4, 5, 6}};
    for (int index = 0; index < 36; ++index) {
        // All 36 values differ, so an element that lands in the wrong place fails the comparison.
        // Those on the diagonal are multiples of 7: number 7, element 1,1, is 0x7007, while its
        // neighbour number 8 is 0x0808.
        file.matrix.matrix[index] = index % 7 == 0 ? 0x7000 + index : index * 0x101;
    }
    openWindow();
    ASSERT_TRUE(load(folder.write("sensor.cal", formatCalibrationFile(file))));
    // The click returns before the load is over, so the board is compared only after this line is
    // printed.
    ASSERT_TRUE(program->process().waitForOutput("Calibration file applied with no errors"));
    EXPECT_EQ(boardCalibration(), calibrationOf(file));

    ASSERT_TRUE(program->click("Automatic  Offset Adj"));
    ASSERT_TRUE(eventually([&] {
        const auto held = bench.bus.lock();
        for (int channel = 0; channel < 6; ++channel) {
            // Accepts raw values from 32639 to 32895, which is 128 either way of 0x7FFF. The hold
            // lasts for one poll only, so the adjustment can go on between polls.
            if (std::abs(fortel.rawValue(channel) - 0x7FFF) > 128) {
                return false;
            }
        }
        return true;
    }));

    ASSERT_TRUE(program->click("Save to eeprom"));
    ASSERT_TRUE(eventually([&] {
        const auto held = bench.bus.lock();
        return fortel.eeprom == fortel.calibration;
    }));

    // The board keeps seven characters, and the entry shows what it was sent.
    ASSERT_TRUE(program->enter("serial", "SN12345678"));
    ASSERT_TRUE(eventually([&] { return boardCalibration().serial == "SN12345"; }));
    EXPECT_TRUE(program->waitFor("SN12345"));

    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!"));
    // Taken after the adjustment and the new serial, so it differs from the loaded file. Both the
    // saved file and the reload are measured against it.
    const FortelBoard::Calibration adjusted = boardCalibration();
    const auto saved = wendle::parseCalibrationFile(folder.read("WendleDataV2.dat"));
    ASSERT_TRUE(saved.content) << saved.error;
    EXPECT_EQ(calibrationOf(*saved.content), adjusted);

    {
        const auto held = bench.bus.lock();
        // Wipes the board's values, so the equality at the end can come only from the reloaded
        // file.
        fortel.calibration = {};
    }
    ASSERT_TRUE(load(folder.path("WendleDataV2.dat")));
    // The first load has already printed this line, so the wait is for its second appearance.
    ASSERT_TRUE(program->process().waitForOutput("Calibration file applied with no errors", 2));
    EXPECT_EQ(boardCalibration(), adjusted);

    program->press("Escape");
    ASSERT_TRUE(program->waitUntilGone(kWindow));
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
}

TEST_F(CalibrationWindow, SendsNothingWrongAndSavesNothingHalfway) {
    const std::string good = formatCalibrationFile({"SN1", {}, {{}, 1, {}}, {}});
    // Taken before the window opens. The refused files below must leave the board exactly like
    // this.
    const FortelBoard::Calibration before = boardCalibration();
    openWindow();
    // No file has been chosen yet, which is the first of the refusals.
    ASSERT_TRUE(program->click("Load Calibration File"));
    ASSERT_TRUE(failed("Unable to load the calibration file", "ERR: File not found!"));
    // Cuts off the last line: the search starts before the final line break and finds the one
    // ahead of it, which is kept. A whole file has 1 serial, 6 offsets, 36 elements, 1 gain, 6
    // full scales and 6 biases, 56 lines.
    ASSERT_TRUE(load(folder.write("short.cal", good.substr(0, good.rfind('\n', good.size() - 2) + 1))));
    ASSERT_TRUE(program->process().waitForOutput("ERR: The calibration file has 55 lines instead of 56"));
    ASSERT_TRUE(failed("Unable to load the calibration file", "ERR: The calibration file has 55 lines instead of 56"));
    std::string wrong = good;
    // The first line that is just 0 is the first offset, right after the serial. The + 1 steps
    // over the line break, so only the digit is replaced and the file keeps its 56 lines.
    wrong.replace(wrong.find("\n0\n") + 1, 1, "x");
    ASSERT_TRUE(load(folder.write("wrong.cal", wrong)));
    ASSERT_TRUE(program->process().waitForOutput("ERR: Line 2 of the calibration file is \"x\""));
    ASSERT_TRUE(failed("Unable to load the calibration file",
                       "ERR: Line 2 of the calibration file is \"x\", not a decimal number from 0 to 1023"));
    EXPECT_EQ(boardCalibration(), before);
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file loaded!")));

    // Five hexadecimal digits: 0x12345 is 74565, above the limit of 65535. The board must keep its
    // 0x7FFF.
    ASSERT_TRUE(program->enter("matrix 0,0", "12345"));
    ASSERT_TRUE(program->process().waitForOutput("ERR: Matrix element 0,0 is \"12345\""));
    ASSERT_TRUE(failed("Unable to send the calibration matrix",
                       "ERR: Matrix element 0,0 is \"12345\", not a hexadecimal number from 0 to ffff"));
    EXPECT_EQ(boardCalibration().matrix[0][0], 0x7FFF);

    // This makes a folder of the name that the window saves under, so the save has to fail
    // whatever rights the test runs with.
    folder.write("WendleDataV2.dat/in the way", "kept");
    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(program->process().waitForOutput("ERR: Unable to save the calibration file WendleDataV2.dat"));
    ASSERT_TRUE(program->waitFor("Unable to save the calibration file"));
    program->press("Return");
    ASSERT_TRUE(program->waitUntilGone("Unable to save the calibration file"));
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file saved!")));
    EXPECT_EQ(folder.read("WendleDataV2.dat/in the way"), "kept");
}

TEST_F(CalibrationWindow, AMatrixTheBoardRefusesStaysOnScreenAfterALoadButNotAfterAnImport) {
    // Reads of matrix elements are counted apart from the other requests, as the test is about
    // whether the window goes on reading the matrix.
    const auto elementReads = [&] {
        const auto held = bench.bus.lock();
        return fortel.elementReads;
    };
    CalibrationFile file{"SN7", {500, 500, 500, 500, 500, 500}, {{}, 1, {1500, 1500, 2000, 35, 35, 25}}, {}};
    std::string matrix;
    for (int index = 0; index < 36; ++index) {
        file.matrix.matrix[index] = index % 7 == 0 ? 0x7000 : 0;
        // The text for the import holds 36 elements, the gain and six full scales, 43 lines. It
        // has no serial, offsets or biases, unlike the file for the load.
        matrix += wendle::matrixElementText(file.matrix.matrix[index]) + "\n";
    }
    matrix += "1\n1500\n1500\n2000\n35\n35\n25\n";
    {
        const auto held = bench.bus.lock();
        // Element 7 is 1,1 as 7 / 6 and 7 % 6 are both 1. Both files ask for 0x7000 there, so the
        // board's refusal shows up when the element is read back.
        fortel.lockedElement = 7;
    }
    openWindow();
    ASSERT_TRUE(program->chooseFile("calibration file", folder.write("sensor.mat", matrix)));
    ASSERT_TRUE(program->click("Import Calib Matrix"));
    ASSERT_TRUE(program->process().waitForOutput("Found 1 errors applying the calibration file!!"));
    EXPECT_THAT(program->process().output(), HasSubstr("Found 1 error on element 1,1 !!"));
    // One dialog for the whole import, with every line that it printed about what went wrong.
    ASSERT_TRUE(failed("Unable to import the calibration matrix",
                       "Found 1 error on element 1,1 !! Found 1 errors applying the calibration file!!"));
    // 36 further reads are as many as a whole matrix takes, so the reading has really been taken
    // up again.
    const int afterImport = elementReads();
    EXPECT_TRUE(eventually([&] { return elementReads() >= afterImport + 36; })) << "the window reads the matrix on";

    ASSERT_TRUE(load(folder.write("sensor.cal", formatCalibrationFile(file))));
    ASSERT_TRUE(program->process().waitForOutput("Found 1 errors applying the calibration file!!", 2));
    ASSERT_TRUE(failed("Unable to load the calibration file",
                       "Found 1 error on element 1,1 !! Found 1 errors applying the calibration file!!"));
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file loaded!")));
    // The entries keep what the file asked for until they are sent again, so the window stops reading the matrix.
    const int afterLoad = elementReads();
    const int steps = heard(0x1B);
    // Three more steps begin while the count of element reads stands still. Counting steps shows
    // that the window kept reading other things and was not merely slow.
    ASSERT_TRUE(eventually([&] { return heard(0x1B) >= steps + 3; }));
    EXPECT_EQ(elementReads(), afterLoad);
}

TEST_F(CalibrationWindow, NothingOfAFileShowsAsTheBoardsUnlessTheBoardAnsweredTheLoad) {
    const std::string file =
        folder.write("sensor.cal", formatCalibrationFile({"SN0042", {100, 200, 300, 400, 500, 600}, {{}, 1, {}}, {}}));
    openWindow();
    ASSERT_TRUE(program->waitFor("SN001"));

    // Known to be silent: the load sends nothing, and says so once.
    setSilent(true);
    // The load must start only after the window knows of the silence; the second half of the test
    // covers the case where it does not know yet.
    ASSERT_TRUE(program->waitFor("The board does not answer."));
    // Discards what was sent so far, so the check for an empty list covers the refused load and
    // what follows it.
    settingsSent();
    ASSERT_TRUE(load(file));
    ASSERT_TRUE(failed("Unable to load the calibration file",
                       "ERR: Board 13 does not answer, so the calibration file is not loaded"));
    const int after = steps();
    setSilent(false);
    ASSERT_TRUE(program->waitUntilGone("The board does not answer."));
    // A step that begins after the board is back gives anything left over from the load a chance
    // to be sent, before the test claims that nothing was.
    ASSERT_TRUE(eventually([&] { return steps() > after; }));
    EXPECT_FALSE(shows("Unable to load the calibration file")) << "one dialog";
    EXPECT_THAT(settingsSent(), testing::IsEmpty());

    // Silent from the load on, which the window learns only from the read-back.
    {
        const auto held = bench.bus.lock();
        // 0x19 is not one of the requests in isRequest(), so ordinary reading does not set this
        // off. The board goes silent in the middle of what the load sends.
        fortel.fallsSilentAt = [](const sim::Frame& frame) { return frame.startsWith(0x19); };
    }
    ASSERT_TRUE(load(file));
    ASSERT_TRUE(failed("Unable to load the calibration file",
                       "ERR: Board 13 does not answer: element 0,0 of the matrix cannot be read back"));
    ASSERT_TRUE(program->waitFor("The board does not answer."));
    EXPECT_FALSE(shows("SN0042"));
    setSilent(false);
    ASSERT_TRUE(program->waitUntilGone("The board does not answer."));
    EXPECT_TRUE(program->waitFor("SN001"));
    EXPECT_FALSE(shows("SN0042"));
    settingsSent();
    const int back = steps();
    // Two further steps, so the check covers readings made after the board came back.
    ASSERT_TRUE(eventually([&] { return steps() >= back + 2; }));
    // The offsets that the board reports may be sent back to it, but none of the file's.
    for (const std::string& frame : settingsSent()) {
        // 0x0200 is 512, the offset that the board holds on every channel. The file's offsets run
        // from 100 to 600, 0x0064 to 0x0258, and none of them is 512, so one sent by mistake
        // cannot pass.
        EXPECT_THAT(frame, testing::MatchesRegex("20D#040[0-5]0200")) << "only the board's own offsets";
    }
    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!"));
    const auto saved = wendle::parseCalibrationFile(folder.read("WendleDataV2.dat"));
    ASSERT_TRUE(saved.content) << saved.error;
    // The window saves the values it holds, so this equality shows that nothing of the failed load
    // stayed behind in them.
    EXPECT_EQ(calibrationOf(*saved.content), boardCalibration());
    EXPECT_EQ(saved.content->serial, "SN001");
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file loaded!")));
}

TEST_F(CalibrationWindow, ABoardThatStopsAnsweringOneCommandIsNotCalledSilent) {
    // It has sent its current biases once, and stops while it saves its EEPROM: the reading that ends the save is the
    // first that they go unanswered in, and what it says of its EEPROM decides.
    openWindow();
    // Six requests for current biases, one for each channel, mean that a first round has been
    // asked for before the command is taken away.
    ASSERT_TRUE(eventually([&] { return heard(0x16) >= 6; }));
    ASSERT_TRUE(program->click("Save to eeprom"));
    // The load button is greyed out while the save is running, which is the moment at which the
    // board has to change.
    ASSERT_TRUE(program->waitForInsensitive("Load Calibration File"));
    {
        const auto held = bench.bus.lock();
        fortel.unanswered = {0x16};
        // The new gain makes the board's working values differ from its EEPROM, so the equality
        // awaited below cannot hold before the save has been carried out.
        fortel.calibration.gain = 3;
    }
    ASSERT_TRUE(program->waitFor("Load Calibration File", true));
    EXPECT_FALSE(shows("Unable to save to eeprom"));
    EXPECT_TRUE(eventually([&] {
        const auto held = bench.bus.lock();
        return fortel.eeprom == fortel.calibration;
    }));

    // Each retry of the current biases comes last in its step, every few steps.
    const int first = steps();
    // Twelve steps leave room for retries. Exactly one line may be seen in that time: an
    // unanswered retry must not make the window call the whole board silent.
    EXPECT_THAT(statusLinesUntil([&] { return steps() >= first + 3 * 4; }),
                testing::ElementsAre("The board does not send its current biases."));

    // A file saved just after such a step: the current biases are not in it.
    bool saved = false;
    // Whether a save falls between a retry and the next step depends on timing, so up to six
    // attempts are made. `files` counts the saves, so each wait is for the line of its own save.
    for (int tries = 0, files = 0; !saved && tries < 6; ++tries) {
        const int retries = heard(0x16);
        ASSERT_TRUE(eventually([&] { return heard(0x16) > retries; }));
        // The window waits for that reply now, and takes the click once it has given up.
        const int retryStep = steps();
        ASSERT_TRUE(program->click("Save Calibration File"));
        ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!", ++files));
        // An unchanged count means that no new step began between the click and the printed line,
        // which is the case wanted here.
        saved = steps() == retryStep;
    }
    EXPECT_TRUE(saved) << "a file saved before the next step";
    EXPECT_THAT(program->process().output(), Not(HasSubstr("ERR:")));
}

TEST_F(CalibrationWindow, ReadsItsOwnBoardBesideAnotherComputerAskingAnotherBoard) {
    FortelBoard& other = bench.bus.add<FortelBoard>(14);
    {
        const auto held = bench.bus.lock();
        // The working values and the EEPROM get the same serial and gain, so the board counts as
        // saved. The serial tells this board from the other one.
        fortel.calibration.serial = fortel.eeprom.serial = "SN013";
        other.calibration.serial = "SN014";
        fortel.calibration.gain = fortel.eeprom.gain = 2;
    }
    start();
    connect();
    // About 70 % of the bus, with the other board's replies.
    addAsker(14, everything(), 2800);
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    // The second pass opens the window anew on the same bus, so a value kept from the first
    // opening or taken from the other board would show as well.
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(program->click("Calibrate"));
        ASSERT_TRUE(program->waitFor(kWindow));
        ASSERT_TRUE(program->waitFor("SN013"));
        const int first = steps();
        // Over three steps the other computer's traffic must not make a reply count as missing.
        EXPECT_THAT(statusLinesUntil([&] { return steps() >= first + 3; }), testing::IsEmpty());
        EXPECT_EQ(column("Minimum"), rawReadings());
        EXPECT_TRUE(shows("Save to eeprom"));
        ASSERT_TRUE(program->click("Save Calibration File"));
        // Each opening saves one file, so the second pass waits for the second such line.
        ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!", opening + 1));
        const auto saved = wendle::parseCalibrationFile(folder.read("WendleDataV2.dat"));
        ASSERT_TRUE(saved.content) << saved.error;
        EXPECT_EQ(calibrationOf(*saved.content), boardCalibration());
        program->press("Escape");
        ASSERT_TRUE(program->waitUntilGone(kWindow));
    }
    EXPECT_FALSE(shows("SN014"));
}

TEST_F(CalibrationWindow, LateRepliesAreTakenForNoOtherChannelAndNoneIsSentBack) {
    // Six different offsets, 10 apart, let each value name its channel: 470 is 0x01D6 and 480 is
    // 0x01E0.
    const FortelBoard::Channels offsets{470, 480, 490, 500, 510, 520};
    {
        const auto held = bench.bus.lock();
        fortel.calibration.offsets = fortel.eeprom.offsets = offsets;
        // Each reply comes late, and once more later still.
        fortel.replyDelay = std::chrono::milliseconds(2);
        fortel.repeatDelay = std::chrono::milliseconds(3);
    }
    start();
    connect();
    // Another computer asks the same board for its offsets and readings; its replies come to this window too.
    std::vector<std::vector<std::uint8_t>> requests;
    for (std::uint8_t channel = 0; channel < 6; ++channel) {
        requests.push_back({0x0B, channel});
        requests.push_back({0x0C, channel, 0});
    }
    addAsker(13, requests, 500);
    ASSERT_TRUE(program->clickCell(1, "Selected"));
    ASSERT_TRUE(program->click("Calibrate"));
    ASSERT_TRUE(program->waitFor(kWindow));
    const int opened = steps();
    ASSERT_TRUE(eventually([&] { return steps() >= opened + 3; }));
    // The extremes keep every reading since the opening. A single reply booked to the wrong
    // channel would stay visible in them, even if the current reading were right again.
    EXPECT_EQ(column("Minimum"), rawReadings());
    EXPECT_EQ(column("Maximum"), rawReadings());

    // Once moved by hand, a slider sends on whatever offset the window then reads for its channel.
    bench.bus.takeHeard();
    ASSERT_TRUE(program->click("offset 2"));
    ASSERT_TRUE(program->process().waitForOutput("debug: moved slider chan:2"));
    const int moved = steps();
    ASSERT_TRUE(eventually([&] { return steps() >= moved + 6; }));
    std::optional<std::string> chosen;
    for (const std::string& frame : settingsSent()) {
        ASSERT_THAT(frame, testing::StartsWith("20D#040")) << "only offsets are set";
        // In 20D#04020208 the character at place 7 is the channel, 2, and the four from place 8
        // are the value, 0208.
        const int channel = std::stoi(frame.substr(7, 1));
        const std::string value = frame.substr(8);
        // The first value sent for channel 2 is taken as the one that the click chose. Later
        // frames may repeat it or carry the channel's old offset, but nothing else.
        if (channel == 2 && !chosen) {
            chosen = value;
        }
        // Four hexadecimal digits and the closing zero.
        char own[5];
        std::snprintf(own, sizeof own, "%04X", offsets[channel]);
        EXPECT_TRUE(value == own || (channel == 2 && value == chosen)) << frame << ": not channel " << channel << "'s";
    }
    ASSERT_TRUE(chosen) << "the move reached the board";
    // Only channel 2 may have changed. Its new offset is checked on its own below, against the
    // value that was seen on the bus.
    FortelBoard::Channels expected = offsets;
    expected[2] = boardCalibration().offsets[2];
    EXPECT_EQ(boardCalibration().offsets, expected);
    EXPECT_EQ(std::stoi(*chosen, nullptr, 16), expected[2]);
}

/// At each resolution of the screen that the test is given.
class CalibrationWindowAtResolution : public CalibrationWindow, public testing::WithParamInterface<int> {
protected:
    CalibrationWindowAtResolution() : CalibrationWindow(GetParam()) {}
};

TEST_P(CalibrationWindowAtResolution, ShowsEveryTextWholeAndFitsA1024By768Screen) {
    {
        const auto held = bench.bus.lock();
        // A serial that differs from the working one makes the save button show its longer text,
        // so the size is judged with the widest label in place.
        fortel.eeprom.serial = "SN000";
    }
    openWindow();
    ASSERT_TRUE(program->waitFor("Not saved. Save to eeprom?"));
    // The widths and the height alone would not do: a window could fit the screen by cutting its
    // labels short.
    EXPECT_THAT(program->clippedTexts(), testing::IsEmpty());
    const std::optional<Widget> window = program->waitFor(kWindow);
    ASSERT_TRUE(window);
    // Room is left for a window manager's frame.
    EXPECT_LE(window->width, 1000);
    EXPECT_LE(window->height, 700);
}

// 96 is the fixture's usual resolution, and the others are 1.25 and 1.5 times that. The limits are
// in pixels and stay the same, so 144 is the hardest to meet.
INSTANTIATE_TEST_SUITE_P(Dpi, CalibrationWindowAtResolution, testing::Values(96, 120, 144));

TEST_F(CalibrationWindow, TheFirstMoveOfASliderReachesTheBoard) {
    {
        const auto held = bench.bus.lock();
        // At 0 the slider for channel 2 already stands where the board's offset would put it, so
        // reading the board does not move it and the click is its first move.
        fortel.calibration.offsets[2] = 0;
    }
    openWindow();
    // The other sliders move to the board's offsets, which are not sent back to it.
    ASSERT_TRUE(program->process().waitForOutput("debug: moved slider chan:5"));
    // Channel 5 is the last one, so channel 2 has had its turn by now without a move being
    // printed.
    EXPECT_THAT(program->process().output(), Not(HasSubstr("chan:2")));
    ASSERT_TRUE(program->waitFor("offset 2", true));
    {
        const auto held = bench.bus.lock();
        // The other sliders have moved to follow the board, yet none of those moves may have gone
        // back to it as a setting.
        EXPECT_EQ(fortel.offsetWrites, 0);
    }
    ASSERT_TRUE(program->click("offset 2"));
    ASSERT_TRUE(program->process().waitForOutput("debug: moved slider chan:2"));
    ASSERT_TRUE(eventually([&] { return boardCalibration().offsets[2] != 0; }));
}

TEST_F(CalibrationWindow, AnOffsetAdjustmentStopsAtAClose) {
    {
        const auto held = bench.bus.lock();
        fortel.balance.fill(-2000); // out of the offsets' reach: every channel takes all its steps
    }
    openWindow();
    ASSERT_TRUE(program->click("Automatic  Offset Adj"));
    const auto offsetWrites = [&] {
        const auto held = bench.bus.lock();
        return fortel.offsetWrites;
    };
    // The adjustment must be under way before the window closes, or there would be nothing to
    // stop.
    ASSERT_TRUE(eventually([&] { return offsetWrites() > 0; }));
    program->press("Escape");
    ASSERT_TRUE(program->waitUntilGone(kWindow));
    ASSERT_TRUE(program->process().waitForOutput("ERR: The adjustment of board 13 was stopped on channel 0"));
    // An offset runs from 0 to 1023. Fewer writes than that, with the message naming channel 0,
    // show that the remaining channels were never worked through.
    EXPECT_LT(offsetWrites(), 1023);
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
}

TEST_F(CalibrationWindow, ABoardThatLacksACommandHasEverythingElseReadAtEveryStep) {
    {
        const auto held = bench.bus.lock();
        fortel.unanswered = {0x16};
    }
    openWindow();
    ASSERT_TRUE(program->waitFor("The board does not send its current biases."));
    // Each step asks whether the EEPROM is saved first, and six current biases after it while they are answered.
    const int steps = heard(0x1B);
    const int asked = heard(0x16);
    ASSERT_TRUE(eventually([&] { return heard(0x1B) >= steps + 8; }));
    // If all six channels were asked at every step, eight steps would give 48 requests. At most 3
    // shows that the unanswered command is put off and does not slow down the rest.
    EXPECT_LE(heard(0x16) - asked, 3) << "what goes unanswered is asked now and then";
    {
        const auto held = bench.bus.lock();
        // A value changed only now has to appear in the window, which shows that the other
        // readings go on after the unanswered command.
        fortel.calibration.fullScales[4] = 4321;
    }
    ASSERT_TRUE(program->waitFor("4321"));

    {
        const auto held = bench.bus.lock();
        fortel.unanswered.clear();
    }
    ASSERT_TRUE(program->waitUntilGone("The board does not send its current biases."));

    // Closed while the load waits for the board to take the matrix: what the load still had to do is not done.
    const int fullScales = heard(0x17);
    ASSERT_TRUE(load(folder.write("sensor.cal", formatCalibrationFile({"SN5", {}, {{}, 1, {}}, {}}))));
    // Six more of 0x17, one for each channel's full scale, mark a point at which the load has sent
    // a good part of its work but has not yet finished.
    ASSERT_TRUE(eventually([&] { return heard(0x17) >= fullScales + 6; }));
    program->press("Escape");
    ASSERT_TRUE(program->waitUntilGone(kWindow));
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
    // Neither closing line of a load may be printed, as the load was cut off.
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file applied")));
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file loaded!")));
}

TEST_F(CalibrationWindow, ABoardThatFallsSilentNeitherHidesTheWindowNorHoldsItUp) {
    // The window has shown this board's serial once before.
    openWindow();
    ASSERT_TRUE(program->waitFor("SN001"));
    program->press("Escape");
    ASSERT_TRUE(program->waitUntilGone(kWindow));
    // Noted before the silence, to be compared once the board answers again.
    const int serialRequests = heard(0x1A);
    setSilent(true);
    ASSERT_TRUE(program->click("Calibrate"));
    ASSERT_TRUE(program->waitFor(kWindow));
    ASSERT_TRUE(program->waitFor("The board does not answer."));
    // Nothing it has not sent is shown as if it had.
    EXPECT_TRUE(program->waitFor("UNDEF"));
    EXPECT_TRUE(program->waitFor("null"));
    EXPECT_FALSE(shows("SN001"));
    // The placeholder that each channel shows for a value that has not been read since the window
    // opened.
    const std::vector<std::string> unread(6, "---");
    for (const char* heading : {"Reading", "Maximum", "Minimum", "Spread", "Calibration bias", "Full scale"}) {
        EXPECT_EQ(column(heading), unread) << heading;
    }
    EXPECT_TRUE(program->waitFor("matrix 0,0"));
    // 7fff is what the board holds in its matrix, so it must not show while no element has been
    // read.
    EXPECT_FALSE(shows("7fff"));

    // From here on each action is tried on the silent board. Every one must end in a single dialog
    // of its own and leave the window usable for the next.
    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(failed("Unable to save the calibration file",
                       "ERR: Board 13 does not answer, so WendleDataV2.dat is not saved"));
    EXPECT_FALSE(std::filesystem::exists(folder.path("WendleDataV2.dat")));
    EXPECT_THAT(program->process().output(), Not(HasSubstr("Calibration file saved!")));

    ASSERT_TRUE(program->click("Automatic  Offset Adj"));
    ASSERT_TRUE(
        failed("Automatic offset adjustment failed", "ERR: Lost contact with board 13 while adjusting channel 0"));
    // The file stays in the folder and is loaded again, with success, once the board answers.
    ASSERT_TRUE(load(folder.write("sensor.cal", formatCalibrationFile({"SN5", {}, {{}, 1, {}}, {}}))));
    ASSERT_TRUE(failed("Unable to load the calibration file",
                       "ERR: Board 13 does not answer, so the calibration file is not loaded"));
    ASSERT_TRUE(program->click("Save to eeprom"));
    ASSERT_TRUE(failed("Unable to save to eeprom", "ERR: Board 13 does not answer: it may not have saved its EEPROM"));

    setSilent(false);
    ASSERT_TRUE(program->waitUntilGone("The board does not answer."));
    ASSERT_TRUE(eventually([&] { return heard(0x1A) > serialRequests; }))
        << "the serial that went unanswered is asked again";
    EXPECT_TRUE(program->waitFor("SN001"));
    ASSERT_TRUE(load(folder.path("sensor.cal")));
    ASSERT_TRUE(program->process().waitForOutput("Calibration file applied with no errors"));
    ASSERT_TRUE(program->waitFor("SN5"));
    // The file gives all six full scales as 0. They appear when the board has been read again,
    // hence the wait.
    ASSERT_TRUE(eventually([&] { return column("Full scale") == std::vector<std::string>(6, "0"); }));
    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!"));
    EXPECT_EQ(savedSerial(), "SN5");
    // The window is closed while its board is silent: waiting for replies must not hold up the
    // close or the end of the program.
    setSilent(true);
    ASSERT_TRUE(program->waitFor("The board does not answer."));
    ASSERT_TRUE(program->close(kWindow));
    ASSERT_TRUE(program->waitUntilGone(kWindow));
    ASSERT_TRUE(program->close(kTitle));
    EXPECT_EQ(program->process().wait(), 0);
}

TEST_F(CalibrationWindow, ABoardThatLacksItsSerialAndEepromStateIsReadSavedAndFoundAgainAfterADropout) {
    {
        const auto held = bench.bus.lock();
        // These are the requests for the serial and for the EEPROM state. The second opens every
        // step, so the steps have to go on without its answer.
        fortel.unanswered = {0x1A, 0x1B};
    }
    openWindow();
    const std::string lacking = "The board does not send its serial, EEPROM state.";
    ASSERT_TRUE(program->waitFor(lacking));
    // Only the readings that came count toward the extremes, from the first step on.
    EXPECT_EQ(column("Minimum"), (std::vector<std::string>{"33968", "31968", "35968", "29968", "36968", "32768"}));
    EXPECT_EQ(column("Spread"), std::vector<std::string>(6, "0"));

    // What it lacks does not keep the file from being saved: the serial is saved as never read.
    ASSERT_TRUE(program->click("Save Calibration File"));
    ASSERT_TRUE(program->process().waitForOutput("Calibration file saved!"));
    EXPECT_EQ(savedSerial(), "UNDEF");
    const auto saved = wendle::parseCalibrationFile(folder.read("WendleDataV2.dat"));
    ASSERT_TRUE(saved.content) << saved.error;
    FortelBoard::Calibration expected = boardCalibration();
    // The board does have a serial, but the window never received it and saves its placeholder.
    // All other values must match the board.
    expected.serial = "UNDEF";
    EXPECT_EQ(calibrationOf(*saved.content), expected);

    // It obeys a save that it cannot report, and the window does not call that a failure.
    {
        const auto held = bench.bus.lock();
        // Makes the EEPROM differ from the working values, so the save has something to do and its
        // effect can be seen on the board.
        fortel.calibration.gain = 3;
    }
    ASSERT_TRUE(program->click("Save to eeprom"));
    ASSERT_TRUE(program->waitFor("Sent to the board: save to eeprom"));
    // The dialog tells the user that the result is unknown. It is no error, so no line with ERR:
    // may be printed.
    ASSERT_TRUE(program->answer("Board 13 does not report whether it saved its EEPROM."));
    EXPECT_EQ(boardCalibration(), [&] {
        const auto held = bench.bus.lock();
        return fortel.eeprom;
    }());
    EXPECT_THAT(program->process().output(), Not(HasSubstr("ERR:")));

    // The status line names silence before anything else, and the board is found again once it answers.
    std::set<std::string> lines;
    // Done here by hand, as the condition for stopping depends on the lines collected so far. It
    // becomes true once the line about silence has been among them.
    const auto statusLines = [&] {
        for (const Widget& widget : program->widgets()) {
            if (widget.key.starts_with("The board does not")) {
                lines.insert(widget.key);
            }
        }
        return lines.contains("The board does not answer.");
    };
    setSilent(true);
    ASSERT_TRUE(eventually(statusLines));
    // Exactly these two lines: the change from one to the other must not pass through a list of
    // single values that stopped coming.
    EXPECT_THAT(lines, testing::UnorderedElementsAre(lacking, "The board does not answer."));
    setSilent(false);
    {
        const auto held = bench.bus.lock();
        // A value that the window has not seen before proves that it reads the board afresh after
        // the dropout.
        fortel.calibration.fullScales[4] = 4321;
    }
    ASSERT_TRUE(program->waitFor("4321"));
    ASSERT_TRUE(program->waitFor(lacking));
}

TEST_F(CalibrationWindow, TheSaveButtonHoldsBothItsTextsWithoutMovingTheRest) {
    openWindow();
    ASSERT_TRUE(program->waitFor("SN001"));
    // Positions and sizes are taken while the short text shows, and compared after the long one
    // has replaced it.
    const std::optional<Widget> saved = program->waitFor("Save to eeprom");
    const std::optional<Widget> close = program->waitFor("gtk-close");
    const std::optional<Widget> window = program->waitFor(kWindow);
    // All three must be there before their fields are read.
    ASSERT_TRUE(saved && close && window);
    {
        const auto held = bench.bus.lock();
        // Changing the gain behind the window's back makes the working values differ from the
        // EEPROM, which brings up the longer text.
        fortel.calibration.gain = 3;
    }
    const std::optional<Widget> unsaved = program->waitFor("Not saved. Save to eeprom?");
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->height, saved->height);
    // The close button keeps its height on the screen and the window its size, so the longer text
    // has pushed nothing down.
    EXPECT_EQ(program->waitFor("gtk-close")->y, close->y);
    EXPECT_EQ(program->waitFor(kWindow)->height, window->height);
    EXPECT_THAT(program->clippedTexts(), testing::IsEmpty());
}

} // namespace
} // namespace vorn::test
