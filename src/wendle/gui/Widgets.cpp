#include "Widgets.h"

#include "FileText.h"

namespace vorn::wendle::gui {

GtkWidget* sizedButton(const char* label, int width, int height) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_size_request(button, width, height);
    return button;
}

GtkWidget* leftLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(displayable(text).c_str());
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
    return label;
}

void setLabel(GtkWidget* label, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(label), displayable(text).c_str());
}

std::optional<std::string> chosenFile(GtkWidget* chooser) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (name == nullptr) {
        return std::nullopt;
    }
    std::string file = name;
    g_free(name);
    return file;
}

namespace {

GtkWidget* firstLabelIn(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) {
        return widget;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = firstLabelIn(GTK_WIDGET(child->data));
        }
        g_list_free(children);
    }
    return found;
}

void showPathOf(GtkWidget* chooser) {
    const std::optional<std::string> file = chosenFile(chooser);
    gtk_widget_set_tooltip_text(chooser, file ? displayable(*file).c_str() : nullptr);
}

} // namespace

GtkWidget* openFileButton(const char* title) {
    // The toolkit writes its list of recently used files from the class handler of the manager's "changed" (and at the
    // end of its own main loop, which the program does not run); without that handler the list stays in memory.
    static const bool forgotten = [] {
        auto* manager = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
        manager->changed = nullptr;
        return true;
    }();
    static_cast<void>(forgotten);
    return gtk_file_chooser_button_new(title, GTK_FILE_CHOOSER_ACTION_OPEN);
}

void showWholePath(GtkWidget* chooser) {
    if (GtkWidget* label = firstLabelIn(chooser)) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    }
    g_signal_connect(chooser, "selection-changed", G_CALLBACK(+[](GtkWidget* widget) { showPathOf(widget); }), nullptr);
    showPathOf(chooser);
}

GdkColor warningColour() { return {0, 65535, 39000, 39000}; }

void markEntry(GtkWidget* entry, bool warning) {
    const GdkColor colour = warningColour();
    gtk_widget_modify_base(entry, GTK_STATE_NORMAL, warning ? &colour : nullptr);
}

} // namespace vorn::wendle::gui
