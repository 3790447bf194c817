#include "WindowMode.h"

#include "MainWindow.h"
#include "WindowClock.h"

#include <cstdio>

namespace vorn::wendle {
namespace {

/// The windows' own look. Their widgets have fixed sizes in pixels, so the fonts are sized in pixels too, and the
/// windows look the same at any resolution of the screen. The fonts and paddings are chosen for the longest texts to
/// fit their widgets: "Disconnect" in its 80-pixel button, "Kelv Quaro (DSP)" in the 90-pixel "Type" column, "EEPROM"
/// over its 40-pixel column, "firmware.out.S" in the 130-pixel file chooser. They were measured in DejaVu Sans, which
/// is named first; nothing is smaller than 9.7 pixels. The styles rank above any theme's, so that a theme's fonts
/// cannot clip the texts again.
constexpr const char* kStyle = R"(
style "wendle-text" {
    font_name = "DejaVu Sans,Sans 12.5px"
}
style "wendle-narrow" {
    font_name = "DejaVu Sans,Sans Condensed 11.1px"
}
style "wendle-table" {
    font_name = "DejaVu Sans,Sans Condensed 10.4px"
    GtkTreeView::horizontal-separator = 0
}
style "wendle-heading" = "wendle-narrow" {
    xthickness = 1
    GtkButton::inner-border = {0, 0, 0, 0}
    GtkWidget::focus-padding = 0
}
style "wendle-narrowest" {
    font_name = "DejaVu Sans,Sans Condensed 9.7px"
}
widget_class "*" style : highest "wendle-text"
widget_class "*GtkTreeView" style : highest "wendle-table"
widget_class "*GtkTreeView.GtkButton*" style : highest "wendle-heading"
widget "*.narrow heading" style : highest "wendle-narrowest"
widget "*.connection.*" style : highest "wendle-narrow"
widget "*.firmware file.*" style : highest "wendle-narrow"
)";

} // namespace

int runWindowMode() {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        std::puts("ERROR: cannot open the display");
        return 1;
    }
    gtk_rc_parse_string(kStyle);
    gui::WindowClock clock;
    Downloader downloader(clock);
    gui::MainWindow window(downloader, clock, "config.txt");
    window.run();
    return 0;
}

} // namespace vorn::wendle
