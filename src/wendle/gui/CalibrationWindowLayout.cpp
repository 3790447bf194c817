/*
 * Builds the widget tree of the calibration window and connects its signals. `buildDialog` makes
 * the dialog and calls one builder for each group of controls. The builders store the widgets that
 * have to be reached later in the window's members and hand `this` to the signal handlers, so
 * input goes straight to the window's methods, and the window has to outlive its widgets. The six
 * offset sliders share one handler and find their channel through a number attached to the widget.
 * Handler ids are kept for the matrix entries and the serial, whose text the program also changes
 * itself.
 */
#include "CalibrationWindow.h"

#include "Widgets.h"

#include "downloader/Protocol.h"

#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace vorn::wendle::gui {
namespace {

using os::impl::formatted;

constexpr int kSliderWidth = 170;
// Counted in characters, and only the width that an entry asks for: longer text can still be typed
// and scrolls.
constexpr int kMatrixEntryWidth = 6;

// On two lines where one would make the window wider than a 1024-pixel screen.
const char* const kHeadings[] = {"",
                                 "Reading",
                                 "",
                                 "Offset",
                                 "Maximum",
                                 "Minimum",
                                 "Spread",
                                 "Calibration\nbias",
                                 "Current\nbias",
                                 "Full\nscale",
                                 "Force /\ntorque"};

// `content` has to be a container, as the border is set on it. The frame takes over its reference,
// so the caller only has to pack the frame.
GtkWidget* framed(const char* title, GtkWidget* content) {
    GtkWidget* frame = gtk_frame_new(title);
    gtk_container_set_border_width(GTK_CONTAINER(content), 6);
    gtk_container_add(GTK_CONTAINER(frame), content);
    return frame;
}

// GTK takes the edges of the cell rather than its position and span: column 0, row 1 and two
// columns become the edges 0 to 2 and 1 to 2. With fill but no expand, a widget fills its cell
// while spare room in the table goes to none of the cells.
void attach(GtkWidget* table, GtkWidget* widget, int column, int row, int columns = 1) {
    gtk_table_attach(GTK_TABLE(table), widget, column, column + columns, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
}

/// A label for a number, which keeps its width as the number changes.
GtkWidget* valueLabel() {
    // Aligned to the right, so that the numbers of a column end at the same edge.
    GtkWidget* label = gtk_label_new("0");
    gtk_misc_set_alignment(GTK_MISC(label), 1, 0.5);
    gtk_label_set_width_chars(GTK_LABEL(label), 7);
    return label;
}

// Whole steps from 0 to `max`. With no digits after the point, GTK rounds what the user drags to,
// so converting the value to an int loses nothing.
GtkWidget* hscale(double max) {
    GtkWidget* scale = gtk_hscale_new_with_range(0, max, 1);
    gtk_scale_set_digits(GTK_SCALE(scale), 0);
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_RIGHT);
    gtk_widget_set_size_request(scale, kSliderWidth, -1);
    return scale;
}

// The number is packed into the pointer itself, so nothing has to be freed. A widget without the
// data gives null, which reads as 0 and would pass for channel 0: the data must be set before a
// handler can ask for it.
int indexOf(gpointer widget) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "index")); }

/// Makes a label ask from the start for the room that `text` (a string that lives as long as it) will take, so that
/// the window does not grow when the label takes that text.
void reserveRoom(GtkWidget* label, const char* text) {
    // Runs after the label has worked out its own request, which this only enlarges. The text is
    // neither copied nor written to, and nothing is given to free it.
    g_signal_connect_data(
        label, "size-request", G_CALLBACK(+[](GtkWidget* self, GtkRequisition* requisition, gpointer longest) {
            // Made from the label, so it measures with the label's present font, and anew at each
            // request, so a change of style is followed. A line break in the text counts towards
            // the height.
            PangoLayout* layout = gtk_widget_create_pango_layout(self, static_cast<const char*>(longest));
            int width = 0;
            int height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            g_object_unref(layout);
            int xpad = 0;
            int ypad = 0;
            gtk_misc_get_padding(GTK_MISC(self), &xpad, &ypad);
            // Padding lies on both sides: a text 90 pixels wide with a padding of 2 needs 94. A
            // label that already asks for more keeps its own width.
            requisition->width = std::max(requisition->width, width + 2 * xpad);
            requisition->height = std::max(requisition->height, height + 2 * ypad);
        }),
        const_cast<char*>(text), nullptr, G_CONNECT_AFTER);
}

} // namespace

void CalibrationWindow::buildDialog(GtkWindow* parent) {
    dialog = gtk_dialog_new_with_buttons(formatted("Calibration of fortel board ID: %d", address).c_str(), parent,
                                         static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_NO_SEPARATOR),
                                         GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE, nullptr);
    // The least it asks for; it grows to show all that it holds.
    gtk_window_set_default_size(GTK_WINDOW(dialog), 300, 480);
    // Packed beside the dialog's action area, not around it. The Close button sits in that area,
    // so making `content` insensitive leaves the window closable.
    content = gtk_vbox_new(FALSE, 8);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), content, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), framed("Channels", buildChannels()), FALSE, FALSE, 0);
    GtkWidget* lower = gtk_hbox_new(FALSE, 8);
    gtk_box_pack_start(GTK_BOX(content), lower, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lower), framed("Calibration matrix", buildMatrix()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lower), buildBoardControls(), FALSE, FALSE, 0);
    // The one group in this row that expands, so extra width goes to the file chooser and its
    // path.
    gtk_box_pack_start(GTK_BOX(lower), framed("Files", buildFiles()), TRUE, TRUE, 0);
    // Says what the board leaves unanswered; empty while it answers.
    gtk_box_pack_start(GTK_BOX(content), statusLine = leftLabel(""), FALSE, FALSE, 0);
    // The response's number is ignored: the Close button, Escape and the window manager's close
    // count alike. The handler destroys nothing, as an action may be in the middle of a wait; it
    // sets the flag and wakes a pause. A second response changes nothing more.
    g_signal_connect_swapped(dialog, "response", G_CALLBACK(+[](CalibrationWindow* self) {
                                 self->closing = true;
                                 self->closed.request_stop();
                             }),
                             this);
}

// The action is a template argument, so the method is fixed when the button is compiled and only
// `this` has to travel with the signal.
template <auto action>
GtkWidget* CalibrationWindow::button(const char* label) {
    GtkWidget* widget = gtk_button_new_with_label(label);
    onSignal<action>(widget, "clicked", this);
    return widget;
}

// Row 0 holds the headings and rows 1 to 6 the channels. `kHeadings` sets the number of columns,
// 11 here; its two empty texts stand above the "Channel" and "Offset" labels. A new column needs
// its heading at the same position as its widget.
GtkWidget* CalibrationWindow::buildChannels() {
    GtkWidget* table = gtk_table_new(1 + kChannels, std::size(kHeadings), FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 8);
    gtk_table_set_row_spacings(GTK_TABLE(table), 2);
    for (int column = 0; column < std::ssize(kHeadings); ++column) {
        GtkWidget* heading = gtk_label_new(nullptr);
        // The escaping keeps a heading with a character such as & from breaking the markup. The
        // string is newly allocated and is freed once the label has taken its text.
        gchar* markup = g_markup_printf_escaped("<b>%s</b>", kHeadings[column]);
        gtk_label_set_markup(GTK_LABEL(heading), markup);
        gtk_label_set_justify(GTK_LABEL(heading), GTK_JUSTIFY_CENTER);
        gtk_misc_set_alignment(GTK_MISC(heading), 0.5, 1);
        g_free(markup);
        attach(table, heading, column, 0);
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        // A reference, so the assignments below fill the window's own member.
        ChannelWidgets& widgets = channels[channel];
        const int row = channel + 1;
        attach(table, leftLabel(formatted("Channel %d:", channel)), 0, row);
        attach(table, widgets.reading = valueLabel(), 1, row);
        attach(table, leftLabel(formatted("Offset %d:", channel)), 2, row);
        widgets.slider = hscale(kMaxFortelOffset);
        // Names let a style file, or a test, find the widgets that have no text of their own.
        gtk_widget_set_name(widgets.slider, formatted("offset %d", channel).c_str());
        // Set before the two handlers are connected, since both look the channel up through it.
        g_object_set_data(G_OBJECT(widgets.slider), "index", GINT_TO_POINTER(channel));
        g_signal_connect(
            widgets.slider, "value-changed",
            G_CALLBACK(+[](GtkWidget* slider, CalibrationWindow* self) { self->offsetMoved(indexOf(slider)); }), this);
        // An offset that has not been read shows as such, wherever the slider rests.
        g_signal_connect(
            widgets.slider, "format-value", G_CALLBACK(+[](GtkScale* slider, gdouble value, CalibrationWindow* self) {
                // GTK frees the text that this returns, so the fixed text has to be duplicated
                // too.
                return self->board.offsets[indexOf(slider)] ? g_strdup_printf("%.0f", value) : g_strdup(kNotRead);
            }),
            this);
        attach(table, widgets.slider, 3, row);
        int column = 4;
        // In the order of the headings from column 4 on: the maximum goes to column 4 and the
        // force to column 10.
        for (GtkWidget** label : {&widgets.maximum, &widgets.minimum, &widgets.spread, &widgets.calibrationBias,
                                  &widgets.currentBias, &widgets.fullScale, &widgets.force}) {
            attach(table, *label = valueLabel(), column++, row);
        }
        // Replaces the width of 7 that `valueLabel` gave, as this column needs more room than the
        // others.
        gtk_label_set_width_chars(GTK_LABEL(widgets.force), 14);
    }
    return table;
}

// The grid has one row and one column more than the matrix, for the numbers along its edges. It
// uses the number of columns for the rows too, so it counts on a square matrix.
GtkWidget* CalibrationWindow::buildMatrix() {
    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    GtkWidget* grid = gtk_table_new(1 + kMatrixColumns, 1 + kMatrixColumns, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(grid), 4);
    gtk_table_set_row_spacings(GTK_TABLE(grid), 2);
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
    for (int i = 0; i < kMatrixColumns; ++i) {
        attach(grid, gtk_label_new(std::to_string(i).c_str()), i + 1, 0);
        attach(grid, gtk_label_new(std::to_string(i).c_str()), 0, i + 1);
    }
    for (int index = 0; index < kMatrixSize; ++index) {
        // Elements are stored row by row. With six columns, index 8 would be row 1, column 2: it
        // is named "matrix 1,2" and goes to column 3, row 2 of the grid, past the numbers.
        GtkWidget* entry = entries[index] = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(entry), kMatrixEntryWidth);
        gtk_widget_set_name(entry, formatted("matrix %d,%d", index / kMatrixColumns, index % kMatrixColumns).c_str());
        // The signal comes for a change by the program as well as for typing. The id lets the
        // handler be held back while the window fills in the entry itself; otherwise the matrix
        // would count as modified and would no longer be read from the board.
        entryHandlers[index] = g_signal_connect_swapped(
            entry, "changed", G_CALLBACK(+[](CalibrationWindow* self) { self->setMatrixModified(true); }), this);
        g_signal_connect_swapped(entry, "activate", G_CALLBACK(+[](CalibrationWindow* self) { self->sendMatrix(); }),
                                 this);
        attach(grid, entry, index % kMatrixColumns + 1, index / kMatrixColumns + 1);
    }
    GtkWidget* gainRow = gtk_hbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(gainRow), gtk_label_new("matrix gain:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gainRow), gainLabel = leftLabel("null"), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(gainRow), button<&CalibrationWindow::resetMatrix>("Reset Calibration"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gainRow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), leftLabel("Enter in any element sends the whole matrix."), FALSE, FALSE, 0);
    return box;
}

// Gives a box of two frames that are already titled, which is why `buildDialog` packs it without a
// frame of its own.
GtkWidget* CalibrationWindow::buildBoardControls() {
    GtkWidget* box = gtk_vbox_new(FALSE, 8);

    GtkWidget* sensor = gtk_table_new(5, 2, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(sensor), 6);
    gtk_table_set_row_spacings(GTK_TABLE(sensor), 6);
    attach(sensor, leftLabel("Serial:"), 0, 0);
    serialEntry = gtk_entry_new();
    gtk_widget_set_name(serialEntry, "serial");
    // The width leaves two characters to spare, while the maximum length is what stops the input.
    gtk_entry_set_width_chars(GTK_ENTRY(serialEntry), static_cast<gint>(kSerialLength) + 2);
    gtk_entry_set_max_length(GTK_ENTRY(serialEntry), static_cast<gint>(kSerialLength));
    // As with the matrix entries, the id is kept for changes that must not count as the user's.
    serialHandler = g_signal_connect_swapped(serialEntry, "changed", G_CALLBACK(+[](CalibrationWindow* self) {
                                                 self->serialModified = true;
                                                 markEntry(self->serialEntry, true);
                                             }),
                                             this);
    g_signal_connect_swapped(serialEntry, "activate", G_CALLBACK(+[](CalibrationWindow* self) { self->sendSerial(); }),
                             this);
    attach(sensor, serialEntry, 1, 0);
    attach(sensor, calibratedCheck = gtk_check_button_new_with_label("use calib matrix"), 0, 1, 2);
    attach(sensor, leftLabel("Offset target:"), 0, 2);
    GtkWidget* targetSlider = hscale(0xFFFF);
    gtk_widget_set_name(targetSlider, "target");
    // Set before the handler is connected, so showing the target does not write it back. The start
    // value 0x7FFF is 32767, about the middle of the slider's 0 to 65535.
    gtk_range_set_value(GTK_RANGE(targetSlider), target);
    g_signal_connect(targetSlider, "value-changed", G_CALLBACK(+[](GtkRange* slider, CalibrationWindow* self) {
                         self->target = static_cast<int>(gtk_range_get_value(slider));
                     }),
                     this);
    attach(sensor, targetSlider, 1, 2);
    attach(sensor, button<&CalibrationWindow::adjustOffsets>("Automatic \nOffset Adj"), 0, 3, 2);
    attach(sensor, saveButton = button<&CalibrationWindow::saveToEeprom>("Save to eeprom"), 0, 4, 2);
    // The room belongs to the label inside the button and lasts as long as that label: a button
    // that is given a new child loses it.
    reserveRoom(gtk_bin_get_child(GTK_BIN(saveButton)), kNotSavedLabel);
    gtk_box_pack_start(GTK_BOX(box), framed("Sensor", sensor), FALSE, FALSE, 0);

    // Homogeneous, so the four buttons get the same size. Setting is on the left and resetting on
    // the right, with one kind of bias per row.
    GtkWidget* biases = gtk_table_new(2, 2, TRUE);
    gtk_table_set_col_spacings(GTK_TABLE(biases), 6);
    gtk_table_set_row_spacings(GTK_TABLE(biases), 6);
    attach(biases, button<&CalibrationWindow::setCalibrationBias>("Set Calibration Bias"), 0, 0);
    attach(biases, button<&CalibrationWindow::resetCalibrationBias>("Reset Calibration Bias"), 1, 0);
    attach(biases, button<&CalibrationWindow::setCurrentBias>("Set Current Bias"), 0, 1);
    attach(biases, button<&CalibrationWindow::resetCurrentBias>("Reset Current Bias"), 1, 1);
    gtk_box_pack_start(GTK_BOX(box), framed("Biases", biases), FALSE, FALSE, 0);
    return box;
}

GtkWidget* CalibrationWindow::buildFiles() {
    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    chooser = openFileButton("Pick a File");
    gtk_widget_set_name(chooser, "calibration file");
    showWholePath(chooser);
    // Where the window saves its own file.
    gchar* folder = g_get_current_dir();
    // Taken once, while the window is built.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
    g_free(folder);
    gtk_box_pack_start(GTK_BOX(box), chooser, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), button<&CalibrationWindow::loadFile>("Load Calibration File"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), button<&CalibrationWindow::importMatrix>("Import Calib Matrix"), FALSE, FALSE, 0);
    // The chooser serves the two buttons above this line; saving below it goes to the fixed name
    // instead.
    gtk_box_pack_start(GTK_BOX(box), gtk_hseparator_new(), FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(box), button<&CalibrationWindow::saveFile>("Save Calibration File"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), leftLabel(formatted("Saves to %s\nin the working folder.", kSavedFile)), FALSE,
                       FALSE, 0);
    return box;
}

} // namespace vorn::wendle::gui
