#pragma once

#include "CalibrationView.h"

#include "downloader/Downloader.h"

#include <gtk/gtk.h>

#include <array>

namespace vorn::wendle::gui {

/// A modal window that watches one Fortel and calibrates it: offsets, matrix, biases, full scales, serial, its EEPROM,
/// and the files that hold all of these. It reads the board every half second. For the thread of the main loop.
class CalibrationWindow {
public:
    /// `serial` is what was last read from a board; it is kept when this one does not tell its own.
    CalibrationWindow(Downloader& downloader, GtkWindow* parent, int address, std::string& serial);
    ~CalibrationWindow();
    CalibrationWindow(const CalibrationWindow&) = delete;
    CalibrationWindow& operator=(const CalibrationWindow&) = delete;

    /// Returns when the window is closed.
    void run();

private:
    static constexpr int kChannels = 6;
    /// The file that the window saves, in the working folder.
    static constexpr const char* kSavedFile = "WendleDataV2.dat";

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

    void startTimer();
    void stopTimer();
    /// Reads the board, and shows what it read.
    void update();
    void readMatrix();
    void showSaved();
    void showChannels();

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
    /// Reads the matrix back after a pause, `times` times, and says how it compares with what was sent.
    void checkMatrix(const MatrixValues& sent, int times);

    Downloader& downloader;
    int address;
    std::string& serial;

    ChannelValues offsets{};
    ChannelValues readings{};
    Extremes extremes;
    MatrixValues matrix{};
    int gain = 0;
    ChannelValues calibrationBiases{};
    ChannelValues currentBiases{};
    ChannelValues fullScales{};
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

    GtkWidget* dialog = nullptr;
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
};

} // namespace vorn::wendle::gui
