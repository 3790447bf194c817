#pragma once

#include "CalibrationView.h"
#include "ReplyWatch.h"
#include "WindowClock.h"

#include "downloader/Downloader.h"

#include <gtk/gtk.h>

#include <array>
#include <vector>

namespace vorn::wendle::gui {

/// A modal window that watches one Fortel and calibrates it: offsets, matrix, biases, full scales, serial, its EEPROM,
/// and the files that hold all of these. It reads the board every half second. For the thread of the main loop.
///
/// It is shown before it asks the board anything, and a board that stops answering slows it down by at most one
/// reply's wait at a time: its status line says what the board leaves unanswered, and the user's actions end with an
/// error dialog. Whenever it waits, on `clock`, which the downloader waits on too, the window keeps painting and takes
/// a close, and nothing else of it runs.
class CalibrationWindow {
public:
    CalibrationWindow(Downloader& downloader, WindowClock& clock, GtkWindow* parent, int address);
    ~CalibrationWindow();
    CalibrationWindow(const CalibrationWindow&) = delete;
    CalibrationWindow& operator=(const CalibrationWindow&) = delete;

    /// Shows the window, and returns when it is closed.
    void run();

private:
    static constexpr int kChannels = 6;
    /// The file that the window saves, in the working folder.
    static constexpr const char* kSavedFile = "WendleDataV2.dat";
    /// The save button's label while the board's EEPROM does not hold its settings.
    static constexpr const char* kNotSavedLabel = "Not saved.\nSave to eeprom?";

    struct ChannelWidgets {
        GtkWidget* reading;
        GtkWidget* slider;
        GtkWidget* maximum;
        GtkWidget* minimum;
        GtkWidget* spread;
        GtkWidget* calibrationBias;
        GtkWidget* currentBias;
        GtkWidget* fullScale;
        GtkWidget* force;
    };

    /// Makes the dialog and its widgets, which the members below then point to.
    void buildDialog(GtkWindow* parent);
    GtkWidget* buildChannels();
    GtkWidget* buildMatrix();
    GtkWidget* buildBoardControls();
    GtkWidget* buildFiles();
    template <auto action>
    GtkWidget* button(const char* label);

    /// One of the requests with which the window reads the board: a command, and its channel or matrix element.
    struct Request {
        std::uint8_t command;
        int index;
    };

    /// While one of the user's longer actions runs: the timer is stopped, and so that nothing else starts meanwhile,
    /// everything in the window but its close button is insensitive.
    class Working {
    public:
        explicit Working(CalibrationWindow& window);
        ~Working();
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;

    private:
        CalibrationWindow& window;
    };

    static gboolean painted(GtkWidget* dialog, GdkEvent* event, gpointer window);
    static gboolean firstStepDue(gpointer window);
    /// The next step is due after `delay`.
    void startTimer(std::chrono::milliseconds delay);
    void startTimer();
    void stopTimer();
    /// The step of the timer, or the first: input that arrives meanwhile is handled once it has ended.
    void timedStep(bool first);
    /// Asks for the serial, and reads the board for the first time.
    void open();
    /// Reads the board, and shows what it read.
    void update();
    std::vector<Request> stepRequests() const;
    static std::vector<std::uint8_t> kindsOf(const std::vector<Request>& requests);
    /// Asks what the watch lets the step ask, of the requests that are not `asked` yet.
    void readBoard(const std::vector<Request>& requests, std::vector<bool> asked);
    /// Gives whether it was answered, and tells the watch unless it failed without waiting for its reply.
    bool ask(const Request& request, bool calibrated);
    int send(const Request& request, bool calibrated);
    void showBoard();
    void showMatrix();
    void showMatrixElement(int index);
    void showSaved();
    void showChannels();

    /// Handles the display's events that wait, and gives false once the window has been closed.
    bool keepPainting();
    /// Waits that long, or until the window is closed; gives false in that case.
    bool pause(Downloader::Duration duration);
    /// Prints a line about the action that runs, and keeps it for its dialog.
    void complain(const std::string& line);
    /// As `complain`, for what the downloader has already printed.
    void complainOfDownloader();
    /// Shows what the action said went wrong, if anything, in one dialog.
    void reportFailure(const char* action);

    // What the user asks for.
    void offsetMoved(int channel);
    void adjustOffsets();
    void saveToEeprom();
    void setCalibrationBias() { downloader.setCalibrationBias(address); }
    void resetCalibrationBias() { downloader.resetCalibrationBias(address); }
    void setCurrentBias() { downloader.setCurrentBias(address); }
    void resetCurrentBias() { downloader.resetCurrentBias(address); }
    void resetMatrix();
    void sendMatrix();
    void sendSerial();
    void loadFile();
    void applyCalibration(const CalibrationFile& file);
    void importMatrix();
    void saveFile();

    /// Shows an offset; a slider that moves sends it on, as the user's own move would.
    void setSlider(int channel, int offset);
    // Changes to the entries that must not count as the user's.
    void setMatrixEntry(int index, const std::string& text);
    void setSerialEntry(const std::string& text);
    void setMatrixModified(bool modified);

    /// The text of the file that the chooser holds; or nothing, once it has said why.
    std::optional<std::string> readChosenFile();
    template <typename Content>
    std::optional<Content> readChosenFile(Parsed<Content> (*parse)(std::string_view));
    /// Sends the elements and the gain.
    void applyMatrix(const MatrixFile& file);
    void sendFullScales(const ChannelValues& fullScales);
    /// Reads the matrix back after a pause, `times` times, and says how it compares with what was sent. Gives false
    /// when the board stopped answering or the window was closed meanwhile.
    bool checkMatrix(const MatrixValues& sent, int times);
    /// Reads the elements back; false when the board stops answering or the window is closed.
    bool readBackMatrix(std::array<std::optional<int>, kMatrixSize>& read);

    Downloader& downloader;
    WindowClock& clock;
    int address;

    /// What has come from this board, or from the user for it, since the window opened.
    BoardValues board;
    MaybeChannels readings;
    /// The readings that came in this step.
    MaybeChannels freshReadings;
    MaybeChannels currentBiases;
    Extremes extremes;
    int target = 0x7FFF;
    bool eepromSaved = false;
    /// The matrix entries hold what the board has not been sent, so the window does not read over them.
    bool matrixModified = false;
    bool serialModified = false;
    /// Set while a slider has not moved since the window opened: the board's own offset arriving there is not
    /// sent back. The user's moves and a file's offsets are always sent.
    std::array<bool, kChannels> sliderGuards{true, true, true, true, true, true};
    /// Set while the window shows the offsets it has just read from the board.
    bool showingBoard = false;
    /// Set while the window shows offsets that it has already sent.
    bool showingSent = false;
    ReplyWatch replies;
    /// The close has been asked for; what runs stops at its next wait.
    bool closing = false;
    /// Requested with the close, and ends a pause.
    std::stop_source closed;
    /// The lines that the action that runs printed about what went wrong.
    std::vector<std::string> complaints;

    GtkWidget* dialog = nullptr;
    /// All that the window holds but its close button.
    GtkWidget* content = nullptr;
    GtkWidget* statusLine = nullptr;
    std::array<ChannelWidgets, kChannels> channels{};
    std::array<GtkWidget*, kMatrixSize> entries{};
    std::array<gulong, kMatrixSize> entryHandlers{};
    GtkWidget* gainLabel = nullptr;
    GtkWidget* serialEntry = nullptr;
    gulong serialHandler = 0;
    GtkWidget* calibratedCheck = nullptr;
    GtkWidget* saveButton = nullptr;
    GtkWidget* chooser = nullptr;
    guint timer = 0;
    /// Until the window has been painted for the first time.
    gulong opening = 0;
    guint firstStep = 0;
};

} // namespace vorn::wendle::gui
