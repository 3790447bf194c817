#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

/// The small dialogs of the main window. For the thread of the main loop.
namespace vorn::wendle::gui {

enum class DialogKind { INFORMATION, ERROR };

/// Shows a message without waiting for it. The dialog goes away when it is answered, after `answered` has run.
void showMessage(GtkWindow* parent, DialogKind kind, const std::string& text, const std::string& secondary = {},
                 std::function<void()> answered = {});

/// Waits for a yes or a no, and gives true for yes.
bool ask(GtkWindow* parent, const std::string& question);

} // namespace vorn::wendle::gui
