#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

/// Pieces of GTK code that the windows share. For the thread of the main loop.
namespace vorn::wendle::gui {

/// Calls a method of `owner` when the widget emits a signal whose arguments do not matter.
template <auto method, typename Owner>
void onSignal(gpointer widget, const char* signal, Owner* owner) {
    g_signal_connect_swapped(widget, signal, G_CALLBACK(+[](Owner* self) { (self->*method)(); }), owner);
}

GtkWidget* sizedButton(const char* label, int width, int height);
/// A label whose text starts at its left.
GtkWidget* leftLabel(const std::string& text);
void setLabel(GtkWidget* label, const std::string& text);

/// A button that chooses a file to open. The program keeps no list of recently used files: choosing one writes
/// nothing outside the working folder.
GtkWidget* openFileButton(const char* title);
/// The file the chooser holds, if any.
std::optional<std::string> chosenFile(GtkWidget* chooser);
/// Makes a file chooser button tell its files apart: its tooltip shows the whole path, and a name too long for it is
/// cut in the middle, so that the extension still shows.
void showWholePath(GtkWidget* chooser);

/// The colour of what a board does not have yet.
GdkColor warningColour();
/// Paints an entry's text area in the warning colour, or back in its normal one.
void markEntry(GtkWidget* entry, bool warning);

} // namespace vorn::wendle::gui
