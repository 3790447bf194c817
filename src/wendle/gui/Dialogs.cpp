/*
 * Builds the small modal dialogs and offers two ways to use them. `showMessage` returns at once
 * and leaves the rest to a response handler, which destroys the dialog and then runs the caller's
 * function. `ask` stays in a nested main loop until there is a response, so other events are
 * handled before it returns. Both get a hidden dialog from `buildDialog`.
 */
#include "Dialogs.h"

#include "FileText.h"

namespace vorn::wendle::gui {
namespace {

// Adds the question to the public `DialogKind`; it is reached through `ask`, since its buttons
// differ.
enum class Kind { QUESTION, INFORMATION, ERROR };

struct Look {
    const char* title;
    const char* image;
};

Look lookOf(Kind kind) {
    switch (kind) {
    case Kind::QUESTION: return {"Question", GTK_STOCK_DIALOG_QUESTION};
    case Kind::ERROR: return {"Error", GTK_STOCK_DIALOG_ERROR};
    case Kind::INFORMATION: break;
    }
    return {"Information", GTK_STOCK_DIALOG_INFO};
}

GtkWidget* textLabel(const std::string& text) {
    // GTK labels need valid UTF-8, and a message may carry bytes that are not.
    GtkWidget* label = gtk_label_new(displayable(text).c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    return label;
}

GtkWidget* buildDialog(GtkWindow* parent, Kind kind, const std::string& text, const std::string& secondary) {
    const Look look = lookOf(kind);
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog =
        kind == Kind::QUESTION
            ? gtk_dialog_new_with_buttons("Interactive Dialog", parent, flags, GTK_STOCK_YES, GTK_RESPONSE_YES,
                                          GTK_STOCK_NO, GTK_RESPONSE_NO, nullptr)
            : gtk_dialog_new_with_buttons("Interactive Dialog", parent, flags, GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_title(GTK_WINDOW(dialog), look.title);

    GtkWidget* content = gtk_hbox_new(FALSE, 8);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), content, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_image_new_from_stock(look.image, GTK_ICON_SIZE_DIALOG), FALSE, FALSE, 0);
    GtkWidget* texts = gtk_vbox_new(FALSE, 8);
    gtk_container_set_border_width(GTK_CONTAINER(texts), 8);
    gtk_box_pack_start(GTK_BOX(content), texts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(texts), textLabel(text), FALSE, FALSE, 0);
    if (!secondary.empty()) {
        gtk_box_pack_start(GTK_BOX(texts), textLabel(secondary), FALSE, FALSE, 0);
    }
    // Shows the contents but not the dialog itself, so that the caller can connect its handler
    // before the user can answer.
    gtk_widget_show_all(content);
    return dialog;
}

// The function is copied first, because the dialog's handler owns the original and goes with the
// dialog. The response is not looked at: closing the dialog counts as an answer too.
void answer(GtkDialog* dialog, gint /*response*/, gpointer data) {
    // Gone before what the answer starts, which may wait on the boards: a modal dialog would keep the close of its
    // window from the window meanwhile.
    const std::function<void()> answered = *static_cast<std::function<void()>*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Empty when the caller gave no function; calling it then would throw.
    if (answered) {
        answered();
    }
}

} // namespace

void showMessage(GtkWindow* parent, DialogKind kind, const std::string& text, const std::string& secondary,
                 std::function<void()> answered) {
    GtkWidget* dialog =
        buildDialog(parent, kind == DialogKind::ERROR ? Kind::ERROR : Kind::INFORMATION, text, secondary);
    // The heap copy belongs to the signal connection, which deletes it when it ends. That covers a
    // dialog that is destroyed with its parent and never answered, in which case the function does
    // not run.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(answer), new std::function<void()>(std::move(answered)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags());
    gtk_widget_show(dialog);
}

bool ask(GtkWindow* parent, const std::string& question) {
    GtkWidget* dialog = buildDialog(parent, Kind::QUESTION, question, {});
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Anything but Yes is a no, including closing the dialog.
    return response == GTK_RESPONSE_YES;
}

} // namespace vorn::wendle::gui
