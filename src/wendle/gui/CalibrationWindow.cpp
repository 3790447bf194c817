#include "CalibrationWindow.h"

#include "FileText.h"
#include "Widgets.h"

#include "downloader/Protocol.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn::wendle::gui {
namespace {

using namespace std::chrono_literals;

constexpr guint kUpdatePeriodMs = 500;
/// The time the board needs for its EEPROM, before and after it is told to save.
constexpr auto kEepromPause = 1s;
/// The time the board needs to apply a matrix before it is read back.
constexpr auto kMatrixPause = 1s;

} // namespace

CalibrationWindow::CalibrationWindow(Downloader& downloader, GtkWindow* parent, int address, std::string& serial)
    : downloader(downloader), address(address), serial(serial) {
    buildDialog(parent);
    downloader.getSerial(address, serial);
    setSerialEntry(serial);
    downloader.openCalibration(address);
    startTimer();
    update();
}

CalibrationWindow::~CalibrationWindow() {
    stopTimer();
    gtk_widget_destroy(dialog);
}

void CalibrationWindow::run() { gtk_dialog_run(GTK_DIALOG(dialog)); }

void CalibrationWindow::startTimer() {
    stopTimer();
    timer = g_timeout_add(
        kUpdatePeriodMs,
        +[](gpointer self) -> gboolean {
            static_cast<CalibrationWindow*>(self)->update();
            return TRUE;
        },
        this);
}

void CalibrationWindow::stopTimer() {
    if (timer != 0) {
        g_source_remove(timer);
        timer = 0;
    }
}

void CalibrationWindow::update() {
    downloader.getEepromSaved(address, eepromSaved);
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.getOffset(address, channel, offsets[channel]);
    }
    const bool calibrated = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(calibratedCheck));
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.getChannelValue(address, channel, calibrated, readings[channel]);
    }
    showSaved();
    markEntry(serialEntry, serialModified);
    if (matrixModified) {
        setMatrixModified(true);
    } else {
        readMatrix();
        downloader.getMatrixGain(address, gain);
        setLabel(gainLabel, std::to_string(gain));
        for (int channel = 0; channel < kChannels; ++channel) {
            downloader.getFullScale(address, channel, fullScales[channel]);
        }
    }
    extremes.take(readings, calibrated);
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.getCalibrationBias(address, channel, calibrationBiases[channel]);
        downloader.getCurrentBias(address, channel, currentBiases[channel]);
    }
    showingBoard = true;
    for (int channel = 0; channel < kChannels; ++channel) {
        setSlider(channel, offsets[channel]);
    }
    showingBoard = false;
    showChannels();
}

void CalibrationWindow::readMatrix() {
    for (int index = 0; index < kMatrixSize; ++index) {
        downloader.getMatrixElement(address, index / kMatrixColumns, index % kMatrixColumns, matrix[index]);
        setMatrixEntry(index, matrixElementText(matrix[index]));
        markEntry(entries[index], false);
    }
}

void CalibrationWindow::showSaved() {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(saveButton));
    gtk_label_set_text(GTK_LABEL(label), eepromSaved ? "Save to eeprom" : "Not saved.\nSave to eeprom?");
    const GdkColor colour = warningColour();
    for (const GtkStateType state :
         {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED, GTK_STATE_INSENSITIVE}) {
        gtk_widget_modify_bg(saveButton, state, eepromSaved ? nullptr : &colour);
    }
}

void CalibrationWindow::showChannels() {
    const bool calibrated = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(calibratedCheck));
    const ChannelDisplay display = channelDisplay(readings, extremes, fullScales, calibrated);
    for (const std::string& complaint : display.complaints) {
        std::puts(complaint.c_str());
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        const ChannelTexts& texts = display.channels[channel];
        const ChannelWidgets& widgets = channels[channel];
        setLabel(widgets.reading, texts.reading);
        setLabel(widgets.maximum, texts.maximum);
        setLabel(widgets.minimum, texts.minimum);
        setLabel(widgets.spread, texts.spread);
        setLabel(widgets.calibrationBias, std::to_string(calibrationBiases[channel]));
        setLabel(widgets.currentBias, std::to_string(currentBiases[channel]));
        setLabel(widgets.fullScale, std::to_string(fullScales[channel]));
        setLabel(widgets.force, texts.force);
    }
}

void CalibrationWindow::offsetMoved(int channel) {
    std::printf("debug: moved slider chan:%d\n", channel);
    offsets[channel] = static_cast<int>(gtk_range_get_value(GTK_RANGE(channels[channel].slider)));
    const bool guarded = showingBoard && sliderGuards[channel];
    sliderGuards[channel] = false;
    if (!guarded) {
        downloader.setOffset(address, channel, offsets[channel]);
    }
}

void CalibrationWindow::adjustOffsets() {
    stopTimer();
    downloader.autoOffset(address, target);
    update();
    startTimer();
}

void CalibrationWindow::saveToEeprom() {
    stopTimer();
    downloader.clock().sleepFor(kEepromPause);
    downloader.saveToEeprom(address);
    downloader.clock().sleepFor(kEepromPause);
    update();
    startTimer();
}

void CalibrationWindow::resetMatrix() {
    for (int index = 0; index < kMatrixSize; ++index) {
        gtk_entry_set_text(GTK_ENTRY(entries[index]), index % (kMatrixColumns + 1) == 0 ? "7fff" : "0");
    }
    gain = 1;
    setLabel(gainLabel, "1");
}

void CalibrationWindow::sendMatrix() {
    bool complete = true;
    for (int index = 0; index < kMatrixSize; ++index) {
        const int row = index / kMatrixColumns;
        const int column = index % kMatrixColumns;
        const char* text = gtk_entry_get_text(GTK_ENTRY(entries[index]));
        const std::optional<int> value = parseMatrixElement(text);
        if (!value) {
            std::printf("ERR: Matrix element %d,%d is \"%s\", not a hexadecimal number from 0 to ffff\n", row, column,
                        text);
            complete = false;
            continue;
        }
        matrix[index] = *value;
        downloader.setMatrixElement(address, row, column, *value);
    }
    downloader.setMatrixGain(address, gain);
    if (complete) {
        std::puts("Calibration matrix updated");
        setMatrixModified(false);
    }
}

void CalibrationWindow::sendSerial() {
    serialModified = false;
    markEntry(serialEntry, false);
    serial = std::string(gtk_entry_get_text(GTK_ENTRY(serialEntry))).substr(0, kSerialLength);
    // The entry counts characters and the board bytes: it shows what the board was sent.
    setSerialEntry(serial);
    downloader.setSerial(address, serial);
}

void CalibrationWindow::setSlider(int channel, int offset) {
    gtk_range_set_value(GTK_RANGE(channels[channel].slider), offset);
}

void CalibrationWindow::setMatrixEntry(int index, const std::string& text) {
    g_signal_handler_block(entries[index], entryHandlers[index]);
    gtk_entry_set_text(GTK_ENTRY(entries[index]), text.c_str());
    g_signal_handler_unblock(entries[index], entryHandlers[index]);
}

void CalibrationWindow::setSerialEntry(const std::string& text) {
    g_signal_handler_block(serialEntry, serialHandler);
    gtk_entry_set_text(GTK_ENTRY(serialEntry), displayable(text).c_str());
    g_signal_handler_unblock(serialEntry, serialHandler);
}

void CalibrationWindow::setMatrixModified(bool modified) {
    matrixModified = modified;
    for (GtkWidget* entry : entries) {
        markEntry(entry, modified);
    }
}

std::optional<std::string> CalibrationWindow::readChosenFile() {
    const std::optional<std::string> file = chosenFile(chooser);
    if (!file) {
        std::puts("ERR: File not found!");
        return std::nullopt;
    }
    std::ifstream input(*file, std::ios::binary);
    std::ostringstream text;
    if (!input || !(text << input.rdbuf())) {
        std::puts("ERR: Error opening calibration file!");
        return std::nullopt;
    }
    return text.str();
}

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

template <typename Content>
std::optional<Content> CalibrationWindow::readChosenFile(Parsed<Content> (*parse)(std::string_view)) {
    const std::optional<std::string> text = readChosenFile();
    if (!text) {
        return std::nullopt;
    }
    Parsed<Content> parsed = parse(*text);
    if (!parsed.content) {
        std::puts(parsed.error.c_str());
    }
    return std::move(parsed.content);
}

void CalibrationWindow::loadFile() {
    const std::optional<CalibrationFile> parsed = readChosenFile(parseCalibrationFile);
    if (!parsed) {
        return;
    }
    const CalibrationFile& file = *parsed;
    serial = file.serial;
    setSerialEntry(serial);
    downloader.setSerial(address, serial);
    for (int channel = 0; channel < kChannels; ++channel) {
        GtkRange* slider = GTK_RANGE(channels[channel].slider);
        if (static_cast<int>(gtk_range_get_value(slider)) == file.offsets[channel]) {
            // The slider stays where it is, so nothing would send the offset.
            offsets[channel] = file.offsets[channel];
            downloader.setOffset(address, channel, offsets[channel]);
        } else {
            setSlider(channel, file.offsets[channel]);
        }
    }
    applyMatrix(file.matrix);
    for (int channel = 0; channel < kChannels; ++channel) {
        downloader.setCalibrationBias(address, channel, file.biases[channel]);
    }
    sendFullScales(file.matrix.fullScales);
    matrixModified = true;
    std::puts("Calibration file loaded!");
    checkMatrix(file.matrix.matrix, 1);
}

void CalibrationWindow::importMatrix() {
    const std::optional<MatrixFile> parsed = readChosenFile(parseMatrixFile);
    if (!parsed) {
        return;
    }
    applyMatrix(*parsed);
    sendFullScales(parsed->fullScales);
    std::puts("Calibration file loaded!");
    checkMatrix(parsed->matrix, 2);
}

void CalibrationWindow::checkMatrix(const MatrixValues& sent, int times) {
    std::array<std::optional<int>, kMatrixSize> read{};
    for (int time = 0; time < times; ++time) {
        downloader.clock().sleepFor(kMatrixPause);
        for (int index = 0; index < kMatrixSize; ++index) {
            int value = 0;
            read[index] = std::nullopt;
            if (downloader.getMatrixElement(address, index / kMatrixColumns, index % kMatrixColumns, value) == 0) {
                read[index] = matrix[index] = value;
            }
            setMatrixEntry(index, matrixElementText(matrix[index]));
            markEntry(entries[index], false);
        }
    }
    if (times == 1) {
        downloader.clock().sleepFor(kMatrixPause);
    }
    const std::vector<MatrixElement> wrong = mismatches(sent, read);
    for (const MatrixElement& element : wrong) {
        std::printf("Found 1 error on element %d,%d !!\n", element.row, element.column);
    }
    if (wrong.empty()) {
        std::puts("Calibration file applied with no errors");
        matrixModified = false;
    } else {
        std::printf("Found %zu errors applying the calibration file!!\n", wrong.size());
    }
}

void CalibrationWindow::saveFile() {
    const CalibrationFile file{serial, offsets, {matrix, gain, fullScales}, calibrationBiases};
    if (const std::string why = replaceFile(kSavedFile, formatCalibrationFile(file)); !why.empty()) {
        std::printf("ERR: Unable to save the calibration file %s: %s\n", kSavedFile, why.c_str());
        return;
    }
    std::puts("Calibration file saved!");
}

} // namespace vorn::wendle::gui
