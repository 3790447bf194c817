/*
 * Runs the dialog in which a board's calibration is watched and changed. Once the dialog has been
 * painted, timed steps build a list of requests, let `replies` choose the next one to send, keep
 * what comes and refresh the widgets. Longer actions hold a Working, which stops those steps and
 * disables the content, and they gather complaints that reportFailure() shows at the end.
 * `matrixModified` and `serialModified` keep a step from overwriting what the user has entered but
 * not sent. `closing` is checked after waits, so that an action ends early when the window goes
 * away.
 */
#include "CalibrationWindow.h"

#include "Dialogs.h"
#include "FileText.h"
#include "Widgets.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn::wendle::gui {
namespace {

using namespace std::chrono_literals;
using os::impl::formatted;

// Counted from the start of one step to the start of the next, as long as the step is short
// enough.
constexpr std::chrono::milliseconds kUpdatePeriod{500};
/// The least time between the end of a step and the next, however long the step took, in which the main loop does what
/// else waits.
constexpr std::chrono::milliseconds kLeastRest{100};
/// The time the board needs for its EEPROM, before and after it is told to save.
constexpr auto kEepromPause = 1s;
/// The time the board needs to apply a matrix before it is read back.
constexpr auto kMatrixPause = 1s;

} // namespace

CalibrationWindow::CalibrationWindow(Downloader& downloader, WindowClock& clock, GtkWindow* parent, int address)
    : downloader(downloader), clock(clock), address(address) {
    // The widgets must exist before the calls below write into them.
    buildDialog(parent);
    // Nothing has been read yet, and the window says so.
    setSerialEntry(kUnreadSerial);
    showMatrix();
    showChannels();
}

// The pending GLib sources hold a bare pointer to this window, so they are removed before it goes.
// An id of 0 means that none is pending.
CalibrationWindow::~CalibrationWindow() {
    stopTimer();
    if (firstStep != 0) {
        g_source_remove(firstStep);
    }
    gtk_widget_destroy(dialog);
}

void CalibrationWindow::run() {
    // The board is first asked once the window has been painted, so that a board that does not answer shows in the
    // window rather than keeping it from the screen.
    opening = g_signal_connect_data(dialog, "expose-event", G_CALLBACK(painted), this, nullptr, G_CONNECT_AFTER);
    // The handler is connected before the dialog is shown, so that the first painting is not
    // missed.
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
}

gboolean CalibrationWindow::painted(GtkWidget* /*dialog*/, GdkEvent* /*event*/, gpointer window) {
    auto* self = static_cast<CalibrationWindow*>(window);
    // Disconnected at its first call, or each later redrawing would schedule another first step.
    g_signal_handler_disconnect(self->dialog, self->opening);
    self->firstStep = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, firstStepDue, self, nullptr);
    return FALSE;
}

gboolean CalibrationWindow::firstStepDue(gpointer window) {
    auto* self = static_cast<CalibrationWindow*>(window);
    // Returning FALSE makes GLib remove this source, so the id is cleared for the destructor not
    // to remove it a second time.
    self->firstStep = 0;
    // What was painted reaches the screen before the board may keep the window waiting.
    gdk_flush();
    self->timedStep(true);
    return FALSE;
}

void CalibrationWindow::startTimer(std::chrono::milliseconds delay) {
    // At most one timer is pending: a new one replaces the old.
    stopTimer();
    // Below the redrawing and the input. Each step sets the next, so that one that had to wait for the board is not
    // followed at once by another: the main loop then does what else waits before the next step.
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(delay.count()),
        +[](gpointer window) -> gboolean {
            auto* self = static_cast<CalibrationWindow*>(window);
            // Cleared before the step, because timedStep() ends by calling startTimer(), which
            // would otherwise try to remove the source that is still running. The id of the new
            // timer then stays in place.
            self->timer = 0;
            self->timedStep(false);
            return FALSE;
        },
        this, nullptr);
}

void CalibrationWindow::startTimer() { startTimer(kUpdatePeriod); }

void CalibrationWindow::stopTimer() {
    if (timer != 0) {
        g_source_remove(timer);
        timer = 0;
    }
}

void CalibrationWindow::timedStep(bool first) {
    const auto began = clock.now();
    {
        // What the user does meanwhile is done once the step has ended, as it would be had the window not looked.
        const WindowClock::HeldInput held(clock);
        if (first) {
            open();
        } else {
            update();
        }
    }
    if (!closing) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - began);
        // A step of 120 ms is followed by a rest of 380 ms, which keeps the period at 500 ms. One
        // of 2 s would leave -1500 ms, so the least rest of 100 ms applies.
        startTimer(std::max(kUpdatePeriod - took, kLeastRest));
    }
}

void CalibrationWindow::open() {
    std::vector<Request> requests = stepRequests();
    requests.insert(requests.begin(), {GET_SERIAL_CMD, 0});
    replies.beginStep(kindsOf(requests));
    // The serial is asked for here, ahead of openCalibration(), and marked as asked so that
    // readBoard() does not ask for it again through the same entry.
    std::vector<bool> asked(requests.size());
    asked.front() = true;
    ask(requests.front(), false);
    downloader.openCalibration(address);
    readBoard(requests, std::move(asked));
    showBoard();
}

// Besides the timer, adjustOffsets() and saveToEeprom() call this to show what the board holds
// after them.
void CalibrationWindow::update() {
    const std::vector<Request> requests = stepRequests();
    replies.beginStep(kindsOf(requests));
    readBoard(requests, std::vector<bool>(requests.size()));
    showBoard();
}

std::vector<CalibrationWindow::Request> CalibrationWindow::stepRequests() const {
    std::vector<Request> requests{{GET_EEPROM_SAVED_CMD, 0}};
    const auto channelRequests = [&requests](std::uint8_t command) {
        for (int channel = 0; channel < kChannels; ++channel) {
            requests.push_back({command, channel});
        }
    };
    channelRequests(GET_OFFSET_CMD);
    channelRequests(GET_CHANNEL_VALUE_CMD);
    // While the matrix holds unsent changes, its elements, its gain and the full scales are not
    // asked for. A reply would replace the gain that resetMatrix() has put in `board` for
    // sendMatrix() to send.
    if (!matrixModified) {
        for (int index = 0; index < kMatrixSize; ++index) {
            requests.push_back({GET_MATRIX_ELEMENT_CMD, index});
        }
        requests.push_back({GET_MATRIX_GAIN_CMD, 0});
        channelRequests(GET_FULL_SCALE_CMD);
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        requests.push_back({GET_CALIBRATION_BIAS_CMD, channel});
        requests.push_back({GET_CURRENT_BIAS_CMD, channel});
    }
    // Asked only at the opening, unless the board left it unanswered there.
    if (replies.isLost(GET_SERIAL_CMD)) {
        requests.push_back({GET_SERIAL_CMD, 0});
    }
    return requests;
}

// Order and repeats are kept, so that entry i is the kind of request i. readBoard() relies on this
// when it uses the index that `replies` gives it on the requests.
std::vector<std::uint8_t> CalibrationWindow::kindsOf(const std::vector<Request>& requests) {
    std::vector<std::uint8_t> kinds;
    kinds.reserve(requests.size());
    for (const Request& request : requests) {
        kinds.push_back(request.command);
    }
    return kinds;
}

void CalibrationWindow::readBoard(const std::vector<Request>& requests, std::vector<bool> asked) {
    // Read once, so that all the channel values of a step are asked for in the same form.
    const bool calibrated = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(calibratedCheck));
    const std::vector<std::uint8_t> kinds = kindsOf(requests);
    // Emptied at each step, so that the extremes take in only what came during it, while
    // `readings` keeps the last known values for display.
    freshReadings = {};
    while (!closing) {
        const std::optional<std::size_t> i = replies.next(kinds, asked);
        if (!i) {
            break;
        }
        // Marked before the answer is known: a request that fails is not repeated within the step.
        asked[*i] = true;
        ask(requests[*i], calibrated);
    }
}

bool CalibrationWindow::ask(const Request& request, bool calibrated) {
    const auto began = downloader.clock().now();
    const bool answered = send(request, calibrated) == 0;
    // A request that could not be sent fails at once; that costs no wait, and says nothing of the board.
    if (answered || downloader.clock().now() - began >= Downloader::kReplyTimeout) {
        replies.record(request.command, answered);
    }
    return answered;
}

// Returns the downloader's result, 0 for success, and stores the value where the display and the
// file look for it. After a failure the earlier value stays, so the window goes on showing the
// last one known.
int CalibrationWindow::send(const Request& request, bool calibrated) {
    const int i = request.index;
    int value = 0;
    // What a reading command gives is kept only when it came.
    const auto keep = [&value](int result, auto&... into) {
        // The downloader is called in the argument of keep(), so `value` is filled before this
        // body runs. It must be captured by reference, or the 0 from before the call would be
        // stored.
        if (result == 0) {
            ((into = value), ...);
        }
        return result;
    };
    switch (request.command) {
    case GET_SERIAL_CMD: {
        std::string serial;
        const int result = downloader.getSerial(address, serial);
        if (result == 0) {
            board.serial = serial;
        }
        return result;
    }
    case GET_EEPROM_SAVED_CMD: return downloader.getEepromSaved(address, eepromSaved);
    case GET_OFFSET_CMD: return keep(downloader.getOffset(address, i, value), board.offsets[i]);
    case GET_CHANNEL_VALUE_CMD:
        // Stored twice: `readings` for display and `freshReadings` for the extremes.
        return keep(downloader.getChannelValue(address, i, calibrated, value), readings[i], freshReadings[i]);
    case GET_MATRIX_ELEMENT_CMD:
        // Elements are numbered row by row: with six columns, index 13 is row 2, column 1.
        return keep(downloader.getMatrixElement(address, i / kMatrixColumns, i % kMatrixColumns, value),
                    board.matrix[i]);
    case GET_MATRIX_GAIN_CMD: return keep(downloader.getMatrixGain(address, value), board.gain);
    case GET_FULL_SCALE_CMD: return keep(downloader.getFullScale(address, i, value), board.fullScales[i]);
    case GET_CALIBRATION_BIAS_CMD:
        return keep(downloader.getCalibrationBias(address, i, value), board.calibrationBiases[i]);
    case GET_CURRENT_BIAS_CMD: return keep(downloader.getCurrentBias(address, i, value), currentBiases[i]);
    // A command without a case here fails at once, so ask() records nothing about the board.
    default: return -1;
    }
}

void CalibrationWindow::showBoard() {
    const bool calibrated = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(calibratedCheck));
    showSaved();
    // An answer is recorded only after send() has filled `board.serial`, which is why it can be
    // dereferenced here.
    if (replies.wasAnswered(GET_SERIAL_CMD) && !serialModified) {
        setSerialEntry(*board.serial);
    }
    markEntry(serialEntry, serialModified);
    if (matrixModified) {
        // Only marks the entries again; their texts are the user's and stay as they are.
        setMatrixModified(true);
    } else {
        showMatrix();
    }
    // Must come before showChannels(), which makes its texts from the extremes.
    extremes.take(freshReadings, calibrated);
    // Tells offsetMoved() that a slider is being moved to a value from the board. It does not send
    // such a move back if the channel's guard is set as well.
    showingBoard = true;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (board.offsets[channel]) {
            setSlider(channel, *board.offsets[channel]);
        }
        // Its value may have come without moving it.
        gtk_widget_queue_draw(channels[channel].slider);
    }
    showingBoard = false;
    showChannels();
    setLabel(statusLine, replies.status());
}

void CalibrationWindow::showMatrix() {
    for (int index = 0; index < kMatrixSize; ++index) {
        showMatrixElement(index);
    }
    setLabel(gainLabel, board.gain ? std::to_string(*board.gain) : kUnreadGain);
}

void CalibrationWindow::showMatrixElement(int index) {
    const std::optional<int> element = board.matrix[index];
    setMatrixEntry(index, element ? matrixElementText(*element) : kNotRead);
    // An element shown from `board` is not an unsent change, so it loses its mark.
    markEntry(entries[index], false);
}

void CalibrationWindow::showSaved() {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(saveButton));
    gtk_label_set_text(GTK_LABEL(label), eepromSaved ? "Save to eeprom" : kNotSavedLabel);
    const GdkColor colour = warningColour();
    for (const GtkStateType state :
         {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED, GTK_STATE_INSENSITIVE}) {
        // GTK keeps a background for each state of a widget, so all of them are set, or the
        // warning would vanish under the pointer. A null colour restores the theme's own.
        gtk_widget_modify_bg(saveButton, state, eepromSaved ? nullptr : &colour);
    }
}

void CalibrationWindow::showChannels() {
    const bool calibrated = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(calibratedCheck));
    // Uses the last known readings, so a channel that did not answer in this step keeps its value
    // on screen. From the constructor, before anything has been read, the texts are placeholders.
    const ChannelDisplay display = channelDisplay(readings, extremes, board.fullScales, calibrated);
    for (const std::string& complaint : display.complaints) {
        // These lines go to the standard output at each refresh, not into the `complaints` that
        // reportFailure() shows, which would open a message for every step.
        std::puts(complaint.c_str());
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        const ChannelTexts& texts = display.channels[channel];
        const ChannelWidgets& widgets = channels[channel];
        setLabel(widgets.reading, texts.reading);
        setLabel(widgets.maximum, texts.maximum);
        setLabel(widgets.minimum, texts.minimum);
        setLabel(widgets.spread, texts.spread);
        setLabel(widgets.calibrationBias, valueText(board.calibrationBiases[channel]));
        setLabel(widgets.currentBias, valueText(currentBiases[channel]));
        setLabel(widgets.fullScale, valueText(board.fullScales[channel]));
        setLabel(widgets.force, texts.force);
    }
}

void CalibrationWindow::offsetMoved(int channel) {
    std::printf("debug: moved slider chan:%d\n", channel);
    const int offset = static_cast<int>(gtk_range_get_value(GTK_RANGE(channels[channel].slider)));
    // Stored whether or not it is sent, so that a saved file holds what the slider shows.
    board.offsets[channel] = offset;
    const bool guarded = showingBoard && sliderGuards[channel];
    // The guard lasts for one move. If it is still set when the user moves the slider,
    // `showingBoard` is false, so that move is sent and the guard is cleared all the same.
    sliderGuards[channel] = false;
    if (!guarded && !showingSent) {
        downloader.setOffset(address, channel, offset);
    }
}

// For the life of this object no timed step comes between the action's exchanges with the board,
// and the user cannot start another action from the disabled content. Complaints left from before
// are dropped, so that the report covers this action alone.
CalibrationWindow::Working::Working(CalibrationWindow& window) : window(window) {
    window.stopTimer();
    window.complaints.clear();
    gtk_widget_set_sensitive(window.content, FALSE);
}

// Runs on early returns too, so an action may leave at any point. A closing window gets no new
// timer.
CalibrationWindow::Working::~Working() {
    gtk_widget_set_sensitive(window.content, TRUE);
    if (!window.closing) {
        window.startTimer();
    }
}

// Called between the parts of a long exchange. False means that the window is closing and the
// caller must stop.
bool CalibrationWindow::keepPainting() {
    clock.keepPainting();
    return !closing;
}

// Like keepPainting(), returns false once the window is closing; callers then give up without
// sending more.
bool CalibrationWindow::pause(Downloader::Duration duration) {
    clock.sleepFor(duration, closed.get_token());
    return !closing;
}

// The line goes to the standard output at once and into the message that reportFailure() shows
// later.
void CalibrationWindow::complain(const std::string& line) {
    std::puts(line.c_str());
    complaints.push_back(line);
}

void CalibrationWindow::complainOfDownloader() { complaints.push_back(downloader.lastError()); }

void CalibrationWindow::reportFailure(const char* action) {
    // Callers may call this after success as well: without complaints it does nothing. A closing
    // window shows no message.
    if (complaints.empty() || closing) {
        return;
    }
    std::string detail;
    for (const std::string& line : complaints) {
        detail += (detail.empty() ? "" : "\n") + line;
    }
    // Emptied before the message opens, so that a later report does not repeat these lines.
    complaints.clear();
    showMessage(GTK_WINDOW(dialog), DialogKind::ERROR, action, detail);
}

void CalibrationWindow::adjustOffsets() {
    {
        // The block ends before the report, so the content is enabled and the timer set again by
        // the time a message is shown.
        const Working working(*this);
        if (downloader.autoOffset(address, target, [this] { return keepPainting(); }) != 0) {
            complainOfDownloader();
        }
        if (!closing) {
            // Done after a failure too, since the offsets may have changed before it.
            update();
        }
    }
    reportFailure("Automatic offset adjustment failed");
}

void CalibrationWindow::saveToEeprom() {
    bool unreported = false;
    {
        const Working working(*this);
        // Leaving here means that the window is closing, so nothing is reported and Working sets
        // no timer.
        if (!pause(kEepromPause)) {
            return;
        }
        if (downloader.saveToEeprom(address) != 0) {
            complainOfDownloader();
        } else if (!pause(kEepromPause)) {
            return;
        } else {
            // Each step asks for the EEPROM state, so this renews `eepromSaved` before it is
            // judged below.
            update();
            // What the board says of its EEPROM decides, whatever else it leaves unanswered.
            if (replies.wasAnswered(GET_EEPROM_SAVED_CMD)) {
                if (!eepromSaved) {
                    complain(formatted("ERR: Board %d says its EEPROM does not hold what it was sent", address));
                }
            } else if (replies.isSilent()) {
                complain(formatted("ERR: Board %d does not answer: it may not have saved its EEPROM", address));
            } else {
                // It was told to save, and may well have: only it does not say.
                unreported = true;
                std::printf("Board %d does not report whether it saved its EEPROM\n", address);
            }
        }
    }
    reportFailure("Unable to save to eeprom");
    // The path that sets `unreported` adds no complaint, so the report above has shown nothing and
    // this is the action's only message.
    if (unreported && !closing) {
        showMessage(GTK_WINDOW(dialog), DialogKind::INFORMATION, "Sent to the board: save to eeprom",
                    formatted("Board %d does not report whether it saved its EEPROM.", address));
    }
}

void CalibrationWindow::resetMatrix() {
    for (int index = 0; index < kMatrixSize; ++index) {
        // The diagonal lies at every (columns + 1)th index: with six columns 0, 7, 14 and so on to
        // 35. The entry handlers are not blocked here, unlike in setMatrixEntry(), so they see
        // this as they would the user's own change.
        gtk_entry_set_text(GTK_ENTRY(entries[index]), index % (kMatrixColumns + 1) == 0 ? "7fff" : "0");
    }
    // Nothing is sent yet: sendMatrix() sends this gain along with the entries.
    board.gain = 1;
    setLabel(gainLabel, "1");
}

void CalibrationWindow::sendMatrix() {
    // No Working is held here, so the complaints are cleared by hand.
    complaints.clear();
    bool complete = true;
    for (int index = 0; index < kMatrixSize; ++index) {
        const int row = index / kMatrixColumns;
        const int column = index % kMatrixColumns;
        // The text belongs to the entry and must not be freed.
        const char* text = gtk_entry_get_text(GTK_ENTRY(entries[index]));
        const std::optional<int> value = parseMatrixElement(text);
        if (!value) {
            complain(formatted("ERR: Matrix element %d,%d is \"%s\", not a hexadecimal number from 0 to ffff", row,
                               column, displayable(text).c_str()));
            complete = false;
            // An unreadable element is skipped while the others are still sent. The matrix then
            // stays marked as modified, so the next step does not replace the text that the user
            // has to correct.
            continue;
        }
        board.matrix[index] = *value;
        downloader.setMatrixElement(address, row, column, *value);
    }
    // A gain that was never read would be sent as a 0 that nobody chose.
    if (board.gain) {
        downloader.setMatrixGain(address, *board.gain);
    } else {
        complain(formatted("ERR: The matrix gain of board %d has not been read, so it is not sent", address));
    }
    if (complete) {
        std::puts("Calibration matrix updated");
        // From the next step on, the matrix is read from the board again.
        setMatrixModified(false);
    }
    // The elements may all have gone while the gain could not.
    reportFailure(complete ? "Unable to send the matrix gain" : "Unable to send the calibration matrix");
}

void CalibrationWindow::sendSerial() {
    // Lets the following steps show the board's serial again.
    serialModified = false;
    markEntry(serialEntry, false);
    // The cut counts bytes; a shorter serial, even an empty one, is taken whole.
    const std::string serial = std::string(gtk_entry_get_text(GTK_ENTRY(serialEntry))).substr(0, kSerialLength);
    board.serial = serial;
    // The entry counts characters and the board bytes: it shows what the board was sent.
    setSerialEntry(serial);
    downloader.setSerial(address, serial);
}

// The slider's signal is not blocked, so callers first set `showingBoard` or `showingSent` for
// offsetMoved() to tell this from a move by the user.
void CalibrationWindow::setSlider(int channel, int offset) {
    gtk_range_set_value(GTK_RANGE(channels[channel].slider), offset);
}

void CalibrationWindow::setMatrixEntry(int index, const std::string& text) {
    // Blocked around the change, so that a text written by the window is not taken for an edit by
    // the user.
    g_signal_handler_block(entries[index], entryHandlers[index]);
    gtk_entry_set_text(GTK_ENTRY(entries[index]), text.c_str());
    g_signal_handler_unblock(entries[index], entryHandlers[index]);
}

void CalibrationWindow::setSerialEntry(const std::string& text) {
    g_signal_handler_block(serialEntry, serialHandler);
    gtk_entry_set_text(GTK_ENTRY(serialEntry), displayable(text).c_str());
    g_signal_handler_unblock(serialEntry, serialHandler);
}

// Marks or unmarks the whole matrix, even if a single element was changed, because it is sent as a
// whole.
void CalibrationWindow::setMatrixModified(bool modified) {
    matrixModified = modified;
    for (GtkWidget* entry : entries) {
        markEntry(entry, modified);
    }
}

std::optional<std::string> CalibrationWindow::readChosenFile() {
    const std::optional<std::string> file = chosenFile(chooser);
    if (!file) {
        complain("ERR: File not found!");
        return std::nullopt;
    }
    std::ifstream input(*file, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty buffer sets the stream's failure bit, so an empty file ends here as well
    // as one that cannot be opened.
    if (!input || !(text << input.rdbuf())) {
        complain("ERR: Error opening calibration file!");
        return std::nullopt;
    }
    return text.str();
}

// Sends the elements and the gain but not the full scales, which callers send with
// sendFullScales(). `board.matrix` is left alone: the read-back fills it with what the board
// really holds.
void CalibrationWindow::applyMatrix(const MatrixFile& file) {
    for (int index = 0; index < kMatrixSize; ++index) {
        const int value = file.matrix[index];
        std::printf("%d %x\n", value, value);
        downloader.setMatrixElement(address, index / kMatrixColumns, index % kMatrixColumns, value);
    }
    downloader.setMatrixGain(address, file.gain);
}

void CalibrationWindow::sendFullScales(const ChannelValues& fullScales) {
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.setFullScale(address, channel, fullScales[channel]);
    }
}

// Both ways of failing, reading and parsing, leave a complaint, so a caller that gets nothing has
// only to stop.
template <typename Content>
std::optional<Content> CalibrationWindow::readChosenFile(Parsed<Content> (*parse)(std::string_view)) {
    const std::optional<std::string> text = readChosenFile();
    if (!text) {
        return std::nullopt;
    }
    Parsed<Content> parsed = parse(*text);
    if (!parsed.content) {
        complain(parsed.error);
    }
    // Empty if parsing failed. The move spares a copy of the content, which as a member would not
    // be moved by itself.
    return std::move(parsed.content);
}

void CalibrationWindow::loadFile() {
    {
        const Working working(*this);
        if (replies.isSilent()) {
            // It would take nothing of the file, which would then show as if it held it.
            complain(formatted("ERR: Board %d does not answer, so the calibration file is not loaded", address));
        } else if (const std::optional<CalibrationFile> parsed = readChosenFile(parseCalibrationFile)) {
            applyCalibration(*parsed);
        }
    }
    reportFailure("Unable to load the calibration file");
}

// Everything is sent first, without looking at single results; reading the matrix back then shows
// whether the board answers at all.
void CalibrationWindow::applyCalibration(const CalibrationFile& file) {
    downloader.setSerial(address, file.serial);
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.setOffset(address, channel, file.offsets[channel]);
    }
    applyMatrix(file.matrix);
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.setCalibrationBias(address, channel, file.biases[channel]);
    }
    sendFullScales(file.matrix.fullScales);
    // Keeps the timed steps from asking for the matrix until checkMatrix() has found it free of
    // mismatches.
    matrixModified = true;
    // A board that does not answer the read-back may have taken none of it: only one that does has the file's serial
    // and offsets.
    if (!checkMatrix(file.matrix.matrix, 1)) {
        return;
    }
    board.serial = file.serial;
    serialModified = false;
    setSerialEntry(file.serial);
    markEntry(serialEntry, false);
    // The offsets have been sent above, so moving the sliders must not send them again.
    showingSent = true;
    for (int channel = 0; channel < kChannels; ++channel) {
        // Set here as well, because a slider that already stands at this value gives no signal and
        // offsetMoved() would not store it.
        board.offsets[channel] = file.offsets[channel];
        setSlider(channel, file.offsets[channel]);
        // Its value may have come without moving it.
        gtk_widget_queue_draw(channels[channel].slider);
    }
    showingSent = false;
}

void CalibrationWindow::importMatrix() {
    {
        const Working working(*this);
        if (const std::optional<MatrixFile> parsed = readChosenFile(parseMatrixFile)) {
            applyMatrix(*parsed);
            sendFullScales(parsed->fullScales);
            // Read back twice, with the second pass deciding. The result is not needed, since any
            // failure has already left its complaint.
            checkMatrix(parsed->matrix, 2);
        }
    }
    reportFailure("Unable to import the calibration matrix");
}

bool CalibrationWindow::checkMatrix(const MatrixValues& sent, int times) {
    std::array<std::optional<int>, kMatrixSize> read{};
    for (int time = 0; time < times; ++time) {
        // Each pass overwrites `read`, so the last one is compared. `times` must be at least 1, or
        // every element would be empty and count as wrong.
        if (!pause(kMatrixPause) || !readBackMatrix(read)) {
            return false;
        }
    }
    // A single pass is followed by one more pause: with `times` at 1 there is 1 s before it and 1
    // s after, with 2 there is 1 s before each.
    if (times == 1 && !pause(kMatrixPause)) {
        return false;
    }
    const std::vector<MatrixElement> wrong = mismatches(sent, read);
    for (const MatrixElement& element : wrong) {
        complain(formatted("Found 1 error on element %d,%d !!", element.row, element.column));
    }
    if (wrong.empty()) {
        std::puts("Calibration file loaded!");
        std::puts("Calibration file applied with no errors");
        // Only the flag needs clearing, as reading back has already unmarked the entries.
        matrixModified = false;
    } else {
        complain(formatted("Found %zu errors applying the calibration file!!", wrong.size()));
    }
    // Says that the matrix was read back to its end, not that it was right.
    return true;
}

bool CalibrationWindow::readBackMatrix(std::array<std::optional<int>, kMatrixSize>& read) {
    for (int index = 0; index < kMatrixSize; ++index) {
        const auto began = downloader.clock().now();
        int value = 0;
        // Emptied first, so that an element which fails in this pass does not keep the value of
        // the one before and pass for correct.
        read[index] = std::nullopt;
        if (downloader.getMatrixElement(address, index / kMatrixColumns, index % kMatrixColumns, value) == 0) {
            read[index] = board.matrix[index] = value;
        } else if (downloader.clock().now() - began >= Downloader::kReplyTimeout) {
            // One timeout ends the whole read-back; going on could cost the same wait for each
            // element left. A quicker failure leaves the element empty and the loop continues.
            complain(formatted("ERR: Board %d does not answer: element %d,%d of the matrix cannot be read back",
                               address, index / kMatrixColumns, index % kMatrixColumns));
            return false;
        }
        // After a quick failure this shows the last value known, though the element will be
        // counted as a mismatch.
        showMatrixElement(index);
        if (!keepPainting()) {
            return false;
        }
    }
    return true;
}

void CalibrationWindow::saveFile() {
    complaints.clear();
    // Works from the values already kept in `board`; nothing is asked of the board here.
    const FileToSave saved = fileToSave(board, [this](std::uint8_t command) { return replies.lacks(command); });
    // Checked before the missing values, so that a silent board is reported as such rather than by
    // a list of all it has not sent.
    if (replies.isSilent()) {
        complain(formatted("ERR: Board %d does not answer, so %s is not saved", address, kSavedFile));
    } else if (!saved.file) {
        std::string names;
        for (const std::uint8_t command : saved.missing) {
            // Joins the names with commas: two missing kinds read as "first, second".
            names += (names.empty() ? "" : ", ") + std::string(requestName(command));
        }
        complain(
            formatted("ERR: Board %d has not sent its %s yet, so %s is not saved", address, names.c_str(), kSavedFile));
    } else if (const std::string why = replaceFile(kSavedFile, formatCalibrationFile(*saved.file)); !why.empty()) {
        // replaceFile() returns the reason as text, and an empty one means that the file was
        // written.
        complain(formatted("ERR: Unable to save the calibration file %s: %s", kSavedFile, why.c_str()));
    } else {
        std::puts("Calibration file saved!");
    }
    reportFailure("Unable to save the calibration file");
}

} // namespace vorn::wendle::gui
