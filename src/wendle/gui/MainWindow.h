#pragma once

#include "BoardTable.h"
#include "Settings.h"
#include "WindowClock.h"

#include "downloader/Downloader.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace vorn::wendle::gui {

/// The window that connects to a bus, lists its boards, downloads firmware to them, changes their settings and opens
/// the calibration of a Fortel. For the thread of the main loop, which runs every request to the end before it takes
/// the next. While it waits on the boards, on `clock`, which the downloader waits on too, it keeps painting and takes
/// a close, which it carries out once the request has ended.
class MainWindow {
public:
    /// `settingsFile` is read now, and written whenever another firmware file is chosen.
    MainWindow(Downloader& downloader, WindowClock& clock, std::filesystem::path settingsFile);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Runs the main loop until the window is closed.
    void run();

private:
    /// Marks a request that runs its own events, during which the window must stay.
    class Busy;
    /// While the window waits on the boards: its controls are insensitive, so that no click starts anything meanwhile.
    class Waiting;

    GtkWidget* buildConnection();
    GtkWidget* buildTable();
    GtkWidget* buildButtons();

    void showConnected(bool connected);
    /// Makes the controls insensitive, or as the state of the connection wants them.
    void lockControls(bool locked);
    void refresh();
    /// A copy of the board of a row of the table, when there is one.
    std::optional<BoardInfo> boardAt(const char* path) const;

    void deviceChosen();
    void busChosen();
    void connectPressed();
    void selectAll() { markAll(true); }
    void deselectAll() { markAll(false); }
    void markAll(bool selected);
    void selectionToggled(const char* path);
    void eepromToggled(const char* path);
    void addressEdited(const char* path, const char* text);
    void infoEdited(const char* path, const char* text);
    void downloadPressed();
    /// `boardsStarted`: the run got as far as the boards, so a failure is theirs or the bus's, not the file's.
    void showOutcome(int result, const std::string& report, bool boardsStarted);
    void rediscover();
    void calibratePressed();
    void fileChosen();
    /// Gives false when the window may close now.
    bool closeRequested();

    Downloader& downloader;
    WindowClock& clock;
    std::filesystem::path settingsFile;
    Settings settings;
    std::string deviceType = "ecan";
    int busNumber = 0;

    int busy = 0;
    bool closeWanted = false;
    UnstoppedBoards unstopped;

    /// Null once it has been destroyed, which another program on the display may do while a request waits: what the
    /// request does after that shows nothing.
    GtkWidget* window = nullptr;
    /// Runs until the window is destroyed.
    GMainLoop* loop = nullptr;
    GtkWidget* connectButton = nullptr;
    GtkWidget* deviceCombo = nullptr;
    GtkWidget* busCombo = nullptr;
    GtkWidget* table = nullptr;
    GtkWidget* selectAllButton = nullptr;
    GtkWidget* deselectAllButton = nullptr;
    GtkWidget* downloadButton = nullptr;
    /// Null unless calibration is enabled.
    GtkWidget* calibrateButton = nullptr;
    GtkWidget* chooser = nullptr;
    GtkWidget* progress = nullptr;
};

} // namespace vorn::wendle::gui
