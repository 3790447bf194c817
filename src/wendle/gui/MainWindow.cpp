/*
 * Runs the program's main window: it connects to the bus, lists the boards found, edits and
 * selects them, and starts downloads and calibration. The downloader's board list is the state
 * that counts; the table is a copy, rebuilt by `refresh` after changes. Handlers that may wait
 * hold a `Busy`, which puts off closing the window, and those that wait on the boards lock the
 * controls with a `Waiting`. Events can be handled during such a wait, so code that runs
 * afterwards checks whether the window still exists.
 */
#include "MainWindow.h"

#include "BoardTable.h"
#include "CalibrationWindow.h"
#include "Dialogs.h"
#include "Widgets.h"

#include "downloader/Connect.h"
#include "downloader/DownloadRun.h"

#include <vorn/os/impl/Text.h>

#include <cstdio>

namespace vorn::wendle::gui {
namespace {

using os::impl::formatted;

constexpr const char* kTitle = "CAN Quillet V2.6";
// The position in this list is the combo box's entry number, by which `deviceChosen` finds the
// text.
constexpr const char* kDeviceTypes[] = {"ecan", "pcan"};
// Here the entry number itself is used as the bus number, so the order has to stay as it is.
constexpr const char* kBuses[] = {"Net 0", "Net 1", "Net 2", "Net 3"};
/// The window shows the progress, and takes one event, after each this many lines.
constexpr int kLinesPerUpdate = 50;
/// What to try after a run that the boards did not start for or stopped answering in. Answering the dialog of a run
/// that started runs one discovery at once; boards that come back later are found by connecting again.
constexpr const char* kRetryAdvice =
    "Check the CAN cable and the power of the boards, then press Disconnect and Connect again to find them.";

// These numbers serve as the columns of the model, as the positions in the view and as the index
// into `kColumns`. A change of order must also be made there and in the list of types in
// `modelOf`.
enum Column : gint {
    COLUMN_SELECTED,
    COLUMN_ID,
    COLUMN_TYPE,
    COLUMN_RELEASE,
    COLUMN_VERSION,
    COLUMN_BUILD,
    COLUMN_SERIAL,
    COLUMN_STATUS,
    COLUMN_INFO,
    COLUMN_EEPROM,
    COLUMN_COUNT,
};

struct ColumnLook {
    const char* title;
    int width;
};

// In the order of `Column`. The widths are fixed and in pixels, and add up to 800.
constexpr ColumnLook kColumns[COLUMN_COUNT] = {{"Selected", 70},         {"ID", 40},    {"Type", 90},   {"Release", 60},
                                               {"Version", 60},          {"Build", 70}, {"Serial", 70}, {"Status", 100},
                                               {"Additional Info", 200}, {"EEPROM", 40}};

/// The board of a row, when there is one.
std::optional<std::size_t> rowIndex(const char* path, const std::vector<BoardInfo>& boards) {
    // GTK gives null for a text that is no path. The list is flat, so the first index is the row:
    // with three boards, "2" gives the last one, while "3" is reported and gives nothing.
    GtkTreePath* tree = gtk_tree_path_new_from_string(path);
    const int depth = tree != nullptr ? gtk_tree_path_get_depth(tree) : 0;
    const int index = depth > 0 ? gtk_tree_path_get_indices(tree)[0] : -1;
    if (tree != nullptr) {
        gtk_tree_path_free(tree);
    }
    if (index < 0 || index >= std::ssize(boards)) {
        std::puts("ERR: Something wrong in the selection");
        return std::nullopt;
    }
    return index;
}

// Rows are added in the order of `boards`, which lets `rowIndex` take a row number as a board's
// index. The caller owns the reference it gets.
GtkListStore* modelOf(const std::vector<BoardInfo>& boards, const UnstoppedBoards& unstopped) {
    GtkListStore* store =
        gtk_list_store_new(COLUMN_COUNT, G_TYPE_BOOLEAN, G_TYPE_UINT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                           G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
    for (const BoardInfo& board : boards) {
        const BoardRow row = rowOf(board, unstopped.contains(board.address));
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        // The compiler cannot check this call: each column number must be followed by a value of
        // that column's type, and -1 ends the list. The store copies the texts, so `row` may go.
        gtk_list_store_set(store, &iter, COLUMN_SELECTED, row.selected, COLUMN_ID, row.address, COLUMN_TYPE,
                           row.type.c_str(), COLUMN_RELEASE, row.release.c_str(), COLUMN_VERSION, row.version.c_str(),
                           COLUMN_BUILD, row.build.c_str(), COLUMN_SERIAL, row.serial.c_str(), COLUMN_STATUS,
                           row.status.c_str(), COLUMN_INFO, row.additionalInfo.c_str(), COLUMN_EEPROM, row.eeprom, -1);
    }
    return store;
}

GtkWidget* comboOf(std::span<const char* const> entries) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const char* entry : entries) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), entry);
    }
    // Chosen before the caller connects a handler, so this first choice is not reported as the
    // user's.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_widget_set_size_request(combo, 100, 30);
    return combo;
}

} // namespace

// Keeps the window from closing while a handler is at work. It is a count, not a flag, so when
// several are alive the close waits for the last one. `closeRequested` reads the count and notes
// the user's wish, which the destructor then carries out.
class MainWindow::Busy {
public:
    explicit Busy(MainWindow& window) : window(window) { ++window.busy; }
    ~Busy() {
        if (--window.busy == 0 && window.closeWanted && window.window != nullptr) {
            // Not here: whoever made this may still use the widgets.
            g_idle_add(
                +[](gpointer widget) {
                    // Runs the window's "destroy" handler, which ends the loop in `run`. Returning
                    // FALSE removes the idle call, so it happens once.
                    gtk_widget_destroy(GTK_WIDGET(widget));
                    return FALSE;
                },
                window.window);
        }
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    MainWindow& window;
};

// Locks the controls for the time of a wait on the boards. It does not count, unlike `Busy`: the
// first one to end unlocks the controls, so two should not overlap.
class MainWindow::Waiting {
public:
    explicit Waiting(MainWindow& window) : window(window) { window.lockControls(true); }
    ~Waiting() { window.lockControls(false); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    MainWindow& window;
};

// The settings are read through the member, as the parameter of the same name has been moved from
// by then. They have to be there before the widgets are built: `buildButtons` takes the firmware
// file from them, and whether there is a Calibrate button.
MainWindow::MainWindow(Downloader& downloader, WindowClock& clock, std::filesystem::path settingsFile)
    : downloader(downloader),
      clock(clock),
      settingsFile(std::move(settingsFile)),
      settings(readSettings(this->settingsFile)) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kTitle);
    gtk_container_set_border_width(GTK_CONTAINER(window), 8);
    // True keeps the window open; false lets GTK destroy it, which leads to the handler below.
    g_signal_connect_swapped(window, "delete-event",
                             G_CALLBACK(+[](MainWindow* self) -> gboolean { return self->closeRequested(); }), this);
    // Clearing the pointer is how the other methods learn that the widgets are gone. The loop is
    // still null when the window is destroyed before `run`.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](MainWindow* self) {
                                 self->window = nullptr;
                                 if (self->loop != nullptr) {
                                     g_main_loop_quit(self->loop);
                                 }
                             }),
                             this);

    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box), buildConnection(), FALSE, FALSE, 0);
    GtkWidget* boards = gtk_hbox_new(FALSE, 8);
    gtk_container_set_border_width(GTK_CONTAINER(boards), 10);
    gtk_box_pack_start(GTK_BOX(box), boards, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(boards), buildTable(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(boards), buildButtons(), FALSE, FALSE, 0);

    // Only after the builders, since it sets the widgets they make.
    showConnected(false);
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 250);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
}

// The window is still there unless it was closed before. It goes first, because its "destroy"
// handler still uses the loop.
MainWindow::~MainWindow() {
    if (window != nullptr) {
        gtk_widget_destroy(window);
    }
    if (loop != nullptr) {
        g_main_loop_unref(loop);
    }
}

void MainWindow::run() {
    gtk_widget_show_all(window);
    // A loop of its own: the end of the toolkit's main loop would write its list of recently used files, which the
    // program does not keep.
    loop = g_main_loop_new(nullptr, FALSE);
    // Returns once the window has been destroyed.
    g_main_loop_run(loop);
}

GtkWidget* MainWindow::buildConnection() {
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    // Placed by pixels: the button takes 0 to 80, the bus 100 to 200 and the device type 250 to
    // 350, so a wider widget needs the others moved.
    GtkWidget* area = gtk_fixed_new();
    gtk_widget_set_name(area, "connection");
    gtk_box_pack_start(GTK_BOX(box), area, FALSE, FALSE, 0);

    connectButton = sizedButton("Connect", 80, 30);
    gtk_fixed_put(GTK_FIXED(area), connectButton, 0, 0);
    onSignal<&MainWindow::connectPressed>(connectButton, "clicked", this);

    deviceCombo = comboOf(kDeviceTypes);
    gtk_fixed_put(GTK_FIXED(area), deviceCombo, 250, 0);
    onSignal<&MainWindow::deviceChosen>(deviceCombo, "changed", this);

    busCombo = comboOf(kBuses);
    gtk_fixed_put(GTK_FIXED(area), busCombo, 100, 0);
    onSignal<&MainWindow::busChosen>(busCombo, "changed", this);
    return box;
}

GtkWidget* MainWindow::buildTable() {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_ETCHED_IN);
    // With no horizontal scrolling, the table asks for the full width of its columns, and the
    // window becomes wider than its default size.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);

    // Empty, but with the same columns as later models, so the renderers can be bound to them now.
    GtkListStore* store = modelOf({}, {});
    table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(table), TRUE);
    gtk_tree_view_set_search_column(GTK_TREE_VIEW(table), COLUMN_ID);
    gtk_container_add(GTK_CONTAINER(scrolled), table);

    for (gint column = 0; column < COLUMN_COUNT; ++column) {
        // The two columns of booleans show as check boxes and the others as text; GTK converts the
        // numeric address for that.
        const bool toggle = column == COLUMN_SELECTED || column == COLUMN_EEPROM;
        GtkCellRenderer* renderer = toggle ? gtk_cell_renderer_toggle_new() : gtk_cell_renderer_text_new();
        GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(kColumns[column].title, renderer,
                                                                           toggle ? "active" : "text", column, nullptr);
        GtkWidget* heading = gtk_label_new(kColumns[column].title);
        if (column == COLUMN_EEPROM) {
            // The narrowest column: its title takes a smaller face than the others.
            gtk_widget_set_name(heading, "narrow heading");
        }
        gtk_widget_show(heading);
        gtk_tree_view_column_set_widget(view, heading);
        gtk_tree_view_column_set_sizing(view, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(view, kColumns[column].width);
        gtk_tree_view_append_column(GTK_TREE_VIEW(table), view);
        // Editing does not change the model by itself. It only sends "edited", and the handlers
        // below decide what becomes of the text.
        if (column == COLUMN_ID || column == COLUMN_INFO) {
            g_object_set(renderer, "editable", TRUE, nullptr);
        }
    }
    // Finds a column's single renderer. Freeing the list leaves the renderer alone, as that
    // belongs to the column.
    const auto renderer = [this](gint column) {
        GList* cells =
            gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(GTK_TREE_VIEW(table), column)));
        gpointer first = cells->data;
        g_list_free(cells);
        return first;
    };
    // Swapped, so the window comes first and the path second; the renderer comes last and is left
    // out.
    g_signal_connect_swapped(renderer(COLUMN_SELECTED), "toggled",
                             G_CALLBACK(+[](MainWindow* self, const char* path) { self->selectionToggled(path); }),
                             this);
    g_signal_connect_swapped(renderer(COLUMN_EEPROM), "toggled",
                             G_CALLBACK(+[](MainWindow* self, const char* path) { self->eepromToggled(path); }), this);
    g_signal_connect_swapped(
        renderer(COLUMN_ID), "edited",
        G_CALLBACK(+[](MainWindow* self, const char* path, const char* text) { self->addressEdited(path, text); }),
        this);
    g_signal_connect_swapped(
        renderer(COLUMN_INFO), "edited",
        G_CALLBACK(+[](MainWindow* self, const char* path, const char* text) { self->infoEdited(path, text); }), this);
    return scrolled;
}

GtkWidget* MainWindow::buildButtons() {
    GtkWidget* box = gtk_vbox_new(FALSE, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    // Gives the widget back, so that it can be packed and stored in one line.
    const auto add = [box](GtkWidget* widget, bool expand = false) {
        gtk_box_pack_start(GTK_BOX(box), widget, expand, expand, 0);
        return widget;
    };
    selectAllButton = add(sizedButton("Select All", 130, 30));
    onSignal<&MainWindow::selectAll>(selectAllButton, "clicked", this);
    deselectAllButton = add(sizedButton("Deselect All", 130, 30));
    onSignal<&MainWindow::deselectAll>(deselectAllButton, "clicked", this);
    downloadButton = add(sizedButton("Start Download", 130, 30));
    onSignal<&MainWindow::downloadPressed>(downloadButton, "clicked", this);
    // Without this setting the button stays null, which is why its uses elsewhere test for that.
    if (settings.calibration) {
        calibrateButton = add(sizedButton("Calibrate", 130, 30));
        onSignal<&MainWindow::calibratePressed>(calibrateButton, "clicked", this);
    }

    chooser = add(openFileButton("Pick a File"), true);
    gtk_widget_set_size_request(chooser, 130, 30);
    gtk_widget_set_name(chooser, "firmware file");
    showWholePath(chooser);
    // Set before the handler is connected. Should the chooser report this file later all the same,
    // `fileChosen` sees that it is the stored one and does nothing.
    if (settings.firmware) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), settings.firmware->c_str());
    }
    onSignal<&MainWindow::fileChosen>(chooser, "selection-changed", this);

    progress = add(gtk_progress_bar_new());
    gtk_widget_set_size_request(progress, 130, 25);
    return box;
}

// Sets what can be used for the given state. Device and bus can be chosen only while disconnected,
// as connecting is what uses them. The Connect button and the file chooser are left as they are,
// so `lockControls` has to release those two itself.
void MainWindow::showConnected(bool connected) {
    if (window == nullptr) {
        return;
    }
    gtk_button_set_label(GTK_BUTTON(connectButton), connected ? "Disconnect" : "Connect");
    for (GtkWidget* widget : {selectAllButton, deselectAllButton, downloadButton, table}) {
        gtk_widget_set_sensitive(widget, connected);
    }
    gtk_widget_set_sensitive(deviceCombo, !connected);
    gtk_widget_set_sensitive(busCombo, !connected);
    if (calibrateButton != nullptr) {
        gtk_widget_set_sensitive(calibrateButton, connected && boardToCalibrate(downloader.boards()).has_value());
    }
}

void MainWindow::lockControls(bool locked) {
    if (window == nullptr) {
        return;
    }
    // Derives the state from the driver instead of remembering what was enabled before, so a
    // connection that was made or lost during the wait shows correctly.
    if (!locked) {
        gtk_widget_set_sensitive(connectButton, TRUE);
        gtk_widget_set_sensitive(chooser, TRUE);
        showConnected(downloader.isConnected());
        return;
    }
    for (GtkWidget* widget : {connectButton, selectAllButton, deselectAllButton, downloadButton, calibrateButton,
                              chooser, table, deviceCombo, busCombo}) {
        if (widget != nullptr) {
            gtk_widget_set_sensitive(widget, FALSE);
        }
    }
}

// Replaces the whole model instead of changing rows. What the user typed or ticked without its
// being accepted therefore gives way to what the board list holds.
void MainWindow::refresh() {
    if (window == nullptr) {
        return;
    }
    GtkListStore* store = modelOf(downloader.boards(), unstopped);
    gtk_tree_view_set_model(GTK_TREE_VIEW(table), GTK_TREE_MODEL(store));
    // The view holds its own reference, and the old model goes when the view lets go of it.
    g_object_unref(store);
    // A download calls this again and again while the controls are locked, and must not unlock
    // this button. When the lock ends, `showConnected` sets it.
    if (calibrateButton != nullptr && busy == 0) {
        gtk_widget_set_sensitive(calibrateButton,
                                 downloader.isConnected() && boardToCalibrate(downloader.boards()).has_value());
    }
    gtk_widget_queue_draw(table);
}

void MainWindow::connectPressed() {
    const Busy held(*this);
    GtkWindow* parent = GTK_WINDOW(window);
    if (downloader.isConnected()) {
        downloader.stopDriver();
        // These notes belong to the connection that has just ended.
        unstopped.clear();
        showMessage(parent, DialogKind::INFORMATION, "Driver Stopped");
        showConnected(false);
        return;
    }
    // The inner scope ends the lock as soon as `connect` returns. Unlocking calls `showConnected`
    // itself, so it has to come before the calls below, which then have the last word.
    const ConnectResult result = [this] {
        const Waiting waiting(*this);
        return connect(downloader, deviceType, busNumber);
    }();
    // `parent` was taken before the wait and is of use only while the window exists.
    if (window == nullptr) {
        return;
    }
    switch (result) {
    case ConnectResult::DRIVER_FAILED:
        showMessage(parent, DialogKind::ERROR, "Init driver failed", "Hardware busy or not connected?!");
        return;
    case ConnectResult::NO_BOARDS:
        showMessage(parent, DialogKind::INFORMATION, "Communication error", "No answers received (no boards found).");
        showConnected(false);
        return;
    case ConnectResult::CONNECTED: break;
    }
    // Before the message, which does not wait, so the boards are already listed behind it.
    refresh();
    showMessage(parent, DialogKind::INFORMATION, "Driver Connected");
    showConnected(true);
}

void MainWindow::deviceChosen() {
    const gint entry = gtk_combo_box_get_active(GTK_COMBO_BOX(deviceCombo));
    // With no active entry GTK gives -1, and the former choice stays.
    if (entry >= 0 && entry < std::ssize(kDeviceTypes)) {
        deviceType = kDeviceTypes[entry];
    }
}

void MainWindow::busChosen() {
    if (const gint entry = gtk_combo_box_get_active(GTK_COMBO_BOX(busCombo)); entry >= 0) {
        busNumber = entry;
    }
}

void MainWindow::markAll(bool selected) {
    // By reference, so the downloader's own boards are marked; the table follows with the refresh.
    for (BoardInfo& board : downloader.boards()) {
        board.selected = selected;
    }
    refresh();
    std::puts(selected ? "all boards selected" : "all boards not selected");
}

void MainWindow::selectionToggled(const char* path) {
    std::vector<BoardInfo>& boards = downloader.boards();
    const std::optional<std::size_t> row = rowIndex(path, boards);
    if (!row) {
        return;
    }
    // On refusal the box stays as it was, because a click alone does not change the model.
    if (!maySelect(boards, *row)) {
        showMessage(GTK_WINDOW(window), DialogKind::ERROR, "Impossible to select this board!",
                    "Impossible to select a board of a different type \nrespect to the others already selected. "
                    "\nDeselect them first!");
        return;
    }
    boards[*row].selected = !boards[*row].selected;
    refresh();
}

void MainWindow::eepromToggled(const char* path) {
    if (const std::optional<std::size_t> row = rowIndex(path, downloader.boards())) {
        downloader.boards()[*row].eeprom = !downloader.boards()[*row].eeprom;
        refresh();
    }
}

// Gives a copy, since the callers go on to ask the user and wait on the board, and the list may
// change meanwhile.
std::optional<BoardInfo> MainWindow::boardAt(const char* path) const {
    const std::optional<std::size_t> row = rowIndex(path, downloader.boards());
    return row ? std::optional(downloader.boards()[*row]) : std::nullopt;
}

// `requestedAddress` turns the text into an address, or into nothing when there is nothing to do.
// The user then confirms, and only then are the controls locked and the board asked. `Busy` covers
// the question too, so a close in that time is put off.
void MainWindow::addressEdited(const char* path, const char* text) {
    const Busy held(*this);
    const std::optional<BoardInfo> board = boardAt(path);
    if (!board) {
        return;
    }
    if (const std::optional<int> address = requestedAddress(text, board->address)) {
        if (ask(GTK_WINDOW(window), formatted("Do you really want to change the can address of this board?\r\n\r\n"
                                              "CURRENT CAN ADDRESS %d WILL BE CHANGED IN %d",
                                              board->address, *address))) {
            const Waiting waiting(*this);
            downloader.changeAddress(board->address, *address, board->type);
        }
    }
    // Done in each of these cases, so that the cell shows the board's address again when the
    // change was refused or not confirmed.
    refresh();
}

// Works like `addressEdited`, but refreshes only when `requestedInfo` gave a text to ask about.
void MainWindow::infoEdited(const char* path, const char* text) {
    const Busy held(*this);
    const std::optional<BoardInfo> board = boardAt(path);
    if (!board) {
        return;
    }
    if (const std::optional<std::string> info = requestedInfo(text, rowOf(*board))) {
        if (ask(GTK_WINDOW(window), "Do you really want to change the additional info field of this board?")) {
            const Waiting waiting(*this);
            downloader.changeAdditionalInfo(board->address, *info);
        }
        refresh();
    }
}

void MainWindow::downloadPressed() {
    // Declared before the lock, so it ends after it: the controls are restored before a close that
    // was put off can be carried out.
    const Busy held(*this);
    // Optional, so that it can be ended before the outcome is shown instead of at the end of the
    // method.
    std::optional<Waiting> waiting(std::in_place, *this);
    // A run starts from nothing, whatever the one before left on the bar. Both show before the first wait on a board.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), 0);
    // A board that is left in its bootloader would take this run's lines and be started by its stop.
    if (const std::optional<std::string> refusal = unstopped.refusal(downloader.boards())) {
        std::puts(refusal->c_str());
        waiting.reset();
        showOutcome(DOWNLOAD_BAD_SELECTION, *refusal, false);
        return;
    }
    // Set by the observer once the boards have started; `showOutcome` uses it to decide whether a
    // failure gets the advice to reconnect.
    bool boardsStarted = false;
    // Also rebuilds the table, so that the boards' states follow the run. That is too much work
    // for each line, hence the test below.
    const auto showProgress = [this](double fraction) {
        if (window == nullptr) {
            return;
        }
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), fraction);
        refresh();
    };
    const auto everyFewLines = [this] { return downloader.linesDone() % kLinesPerUpdate == 0; };
    // The callbacks hold references to this method's local variables, so they must not be used
    // after `downloadFirmware` has returned. `keepPainting` lets the window show what has just
    // been set.
    const DownloadObserver observer{
        .boardsStarted =
            [&boardsStarted, this] {
                boardsStarted = true;
                refresh();
                clock.keepPainting();
            },
        .lineHandled =
            [&, this] {
                if (everyFewLines()) {
                    showProgress(static_cast<double>(downloader.linesDone()) / downloader.linesTotal());
                    clock.keepPainting();
                }
            },
        .linesEnded =
            [&] {
                if (everyFewLines()) {
                    showProgress(0);
                    clock.keepPainting();
                }
            },
    };
    const DownloadOutcome outcome = downloadFirmware(downloader, chosenFile(chooser), observer);
    // Kept for the next run, whose check at the top of this method depends on it.
    unstopped.noteRun(downloader.boards(), outcome);
    // Unlocks the controls first, so that the message does not come up over a locked window.
    waiting.reset();
    showOutcome(outcome.result, outcome.report, boardsStarted);
}

void MainWindow::showOutcome(int result, const std::string& report, bool boardsStarted) {
    struct Refusal {
        int result;
        const char* text;
        const char* secondary;
    };
    // A null second text stands for the report of the run, while an empty one leaves the second
    // line out.
    static constexpr Refusal kRefusals[] = {
        {DOWNLOAD_NOT_CONNECTED, "Driver not running", "Use 'Connect' button to start the driver"},
        {DOWNLOAD_NO_BOARD, "No Boards selected!", "Select one or more boards to download the firmware"},
        {DOWNLOAD_NO_FILE, "No files selected!", "Select the file You want to download, first"},
        {DOWNLOAD_CANNOT_OPEN, "Error opening the selected file!", ""},
        {DOWNLOAD_CANNOT_START, "Unable to start the board", "Unable to send message 'start' or no answer received"},
        {DOWNLOAD_BAD_SELECTION, "Impossible to download to these boards", nullptr},
    };
    GtkWindow* parent = GTK_WINDOW(window);
    if (parent == nullptr) {
        return;
    }
    if (result == DOWNLOAD_OK || result == DOWNLOAD_FAILED) {
        const bool ok = result == DOWNLOAD_OK;
        // Success and failure both lead to a discovery once the message is answered. The dialog is
        // destroyed with the window and then gives no answer, so the callback does not reach a
        // window that is gone.
        showMessage(parent, ok ? DialogKind::INFORMATION : DialogKind::ERROR,
                    ok ? "Download Finished" : "Download failed",
                    ok || !boardsStarted ? report : report + "\n\n" + kRetryAdvice, [this] { rediscover(); });
        // The message does not wait, so the table is brought up to date while it is still open.
        refresh();
        return;
    }
    for (const Refusal& refusal : kRefusals) {
        if (refusal.result == result) {
            std::string secondary = refusal.secondary != nullptr ? refusal.secondary : report;
            if (result == DOWNLOAD_CANNOT_START) {
                secondary += std::string("\n\n") + kRetryAdvice;
            }
            showMessage(parent, DialogKind::ERROR, refusal.text, secondary);
        }
    }
}

// Called when the message about a run has been answered. That dialog is destroyed by then, so it
// does not stand in the way of a close while the boards are being asked.
void MainWindow::rediscover() {
    const Busy held(*this);
    const Waiting waiting(*this);
    downloader.discoverBoards();
    refresh();
}

void MainWindow::calibratePressed() {
    const Busy held(*this);
    if (const std::optional<std::size_t> board = boardToCalibrate(downloader.boards())) {
        // The board is looked up again at the click, as the list may have changed since the button
        // was enabled. `run` returns when the calibration window is closed, and until then `Busy`
        // puts off a close of the main window.
        CalibrationWindow calibration(downloader, clock, GTK_WINDOW(window), downloader.boards()[*board].address);
        calibration.run();
    }
}

void MainWindow::fileChosen() {
    const std::optional<std::string> file = chosenFile(chooser);
    // Nothing is written when the selection is empty or names the file already stored, so repeated
    // signals cost no write.
    if (!file || file == settings.firmware) {
        return;
    }
    // Kept in memory even if the write fails; the choice then holds for this session, and the
    // failure is only printed.
    settings.firmware = file;
    if (!writeSettings(settingsFile, settings)) {
        std::printf("ERR: Unable to write %s\n", settingsFile.c_str());
    }
    std::puts("New file has been selected");
}

// True tells GTK that the event has been dealt with, so the window stays. The wish is kept, and
// the last `Busy` to end carries it out.
bool MainWindow::closeRequested() {
    if (busy > 0) {
        closeWanted = true;
        return true;
    }
    return false;
}

} // namespace vorn::wendle::gui
