// A GTK module for tests that drive a program through its windows. Loaded through GTK_MODULES, it keeps the file named
// by VORN_WIDGET_MAP up to date with where the program's widgets are on the screen, one line each:
//
//   KIND X Y WIDTH HEIGHT SENSITIVE KEY
//
// KIND is the widget's class, or "cell" for a cell of a tree view. KEY is the widget's name where the program gave it
// one, else its title or label or text; a cell's key is "ROW COLUMN-TITLE", a progress bar's "progress FRACTION" with
// two decimals. An entry with a name has a second line, keyed by its text. A cell of text has a second line of the kind
// "text", keyed "ROW COLUMN-TITLE: TEXT". A label or a cell that shows less than its whole text has a line of the kind
// "clipped". Windows come first, topmost last.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string mapFile;
std::string lastMap;
bool writing = false;
bool paintedSinceMap = false;
/// When the main loop last asked for a map.
gint64 lastAsked = 0;
/// A main loop that has not asked for a map for this long is held up by something that the program waits on.
constexpr gint64 kHeldUpTime = 50000;
/// When a map was last written.
gint64 lastWritten = 0;
/// How often a program that is held up has its map written, at most: often enough for a test, seldom enough to cost
/// the program little.
constexpr gint64 kHeldUpInterval = 100000;

const char* keyOf(GtkWidget* widget) {
    const char* name = gtk_widget_get_name(widget);
    if (name != nullptr && std::string(name) != G_OBJECT_TYPE_NAME(widget)) {
        return name;
    }
    if (GTK_IS_WINDOW(widget)) {
        return gtk_window_get_title(GTK_WINDOW(widget));
    }
    if (GTK_IS_FILE_CHOOSER_BUTTON(widget)) {
        return gtk_file_chooser_button_get_title(GTK_FILE_CHOOSER_BUTTON(widget));
    }
    if (GTK_IS_BUTTON(widget)) {
        return gtk_button_get_label(GTK_BUTTON(widget));
    }
    if (GTK_IS_LABEL(widget)) {
        return gtk_label_get_text(GTK_LABEL(widget));
    }
    if (GTK_IS_ENTRY(widget)) {
        return gtk_entry_get_text(GTK_ENTRY(widget));
    }
    if (GTK_IS_PROGRESS_BAR(widget)) {
        static char progress[32];
        std::snprintf(progress, sizeof progress, "progress %.2f",
                      gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)));
        return progress;
    }
    return nullptr;
}

void addLine(std::string& map, const char* kind, int x, int y, int width, int height, bool sensitive,
             const std::string& key) {
    std::string flat = key;
    for (char& c : flat) {
        c = c == '\n' || c == '\r' ? ' ' : c;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%s %d %d %d %d %d ", kind, x, y, width, height, sensitive ? 1 : 0);
    map += head + flat + '\n';
}

/// Whether a label shows less than all of its text: cut at its edges, or ellipsized.
bool isClipped(GtkWidget* widget) {
    if (!GTK_IS_LABEL(widget)) {
        return false;
    }
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    int xpad = 0;
    int ypad = 0;
    gtk_misc_get_padding(GTK_MISC(widget), &xpad, &ypad);
    return pango_layout_is_ellipsized(layout) || width + 2 * xpad > widget->allocation.width ||
           height + 2 * ypad > widget->allocation.height;
}

/// Whether a cell needs more room than its column gives it.
bool isClipped(GtkTreeViewColumn* column, GtkTreeModel* model, GtkTreeIter* row, const GdkRectangle& area) {
    gtk_tree_view_column_cell_set_cell_data(column, model, row, FALSE, FALSE);
    int width = 0;
    gtk_tree_view_column_cell_get_size(column, nullptr, nullptr, nullptr, &width, nullptr);
    return width > area.width;
}

/// What the column's text cell shows of the row whose data it was last given; empty for other cells.
std::string textOf(GtkTreeViewColumn* column) {
    std::string text;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    if (cells != nullptr && GTK_IS_CELL_RENDERER_TEXT(cells->data)) {
        gchar* shown = nullptr;
        g_object_get(cells->data, "text", &shown, nullptr);
        text = shown != nullptr ? shown : "";
        g_free(shown);
    }
    g_list_free(cells);
    return text;
}

void addCells(std::string& map, GtkTreeView* view) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GdkWindow* bin = gtk_tree_view_get_bin_window(view);
    // Only the plain tables of the program: those inside the toolkit's own dialogs do not like to be asked.
    if (!GTK_IS_LIST_STORE(model) || bin == nullptr) {
        return;
    }
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(bin, &originX, &originY);
    const int rows = gtk_tree_model_iter_n_children(model, nullptr);
    for (int row = 0; row < rows; ++row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        GtkTreeIter iter;
        gtk_tree_model_get_iter(model, &iter, path);
        for (int column = 0; GtkTreeViewColumn* view_column = gtk_tree_view_get_column(view, column); ++column) {
            GdkRectangle area;
            gtk_tree_view_get_cell_area(view, path, view_column, &area);
            const char* title = gtk_tree_view_column_get_title(view_column);
            const std::string key = std::to_string(row) + ' ' + (title != nullptr ? title : "");
            const auto add = [&](const char* kind) {
                addLine(map, kind, originX + area.x, originY + area.y, area.width, area.height,
                        GTK_WIDGET_IS_SENSITIVE(view), key);
            };
            add("cell");
            const bool clipped = isClipped(view_column, model, &iter, area);
            if (const std::string text = textOf(view_column); !text.empty()) {
                addLine(map, "text", originX + area.x, originY + area.y, area.width, area.height,
                        GTK_WIDGET_IS_SENSITIVE(view), std::string(key).append(": ").append(text));
            }
            if (clipped) {
                add("clipped");
            }
        }
        gtk_tree_path_free(path);
    }
}

void addWidget(GtkWidget* widget, gpointer data) {
    std::string& map = *static_cast<std::string*>(data);
    if (!GTK_WIDGET_MAPPED(widget) || widget->window == nullptr) {
        return;
    }
    int x = 0;
    int y = 0;
    gdk_window_get_origin(widget->window, &x, &y);
    if (GTK_WIDGET_NO_WINDOW(widget)) {
        x += widget->allocation.x;
        y += widget->allocation.y;
    }
    const auto add = [&](const char* kind, const char* key) {
        addLine(map, kind, x, y, widget->allocation.width, widget->allocation.height, GTK_WIDGET_IS_SENSITIVE(widget),
                key);
    };
    const char* key = keyOf(widget);
    if (key != nullptr) {
        add(G_OBJECT_TYPE_NAME(widget), key);
        if (isClipped(widget)) {
            add("clipped", key);
        }
    }
    // A named entry is found by its name, and what it holds by its text.
    if (GTK_IS_ENTRY(widget) && key != gtk_entry_get_text(GTK_ENTRY(widget))) {
        add(G_OBJECT_TYPE_NAME(widget), gtk_entry_get_text(GTK_ENTRY(widget)));
    }
    if (GTK_IS_TREE_VIEW(widget)) {
        addCells(map, GTK_TREE_VIEW(widget));
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), addWidget, data);
    }
}

void writeMapNow() {
    paintedSinceMap = false;
    lastWritten = g_get_monotonic_time();
    std::string map;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        addWidget(GTK_WIDGET(window->data), &map);
    }
    g_list_free(windows);
    if (map != lastMap) {
        const std::string temporary = mapFile + ".new";
        if (FILE* file = std::fopen(temporary.c_str(), "w")) {
            std::fputs(map.c_str(), file);
            std::fclose(file);
            std::rename(temporary.c_str(), mapFile.c_str());
            lastMap = map;
        }
    }
}

gboolean writeMap(gpointer /*unused*/) {
    writing = false;
    writeMapNow();
    return FALSE;
}

// A program that waits on something may paint and resize its windows without going back to its main loop. What they
// showed when they were last painted is written then, as they are resized again, which such a program does often.
gboolean painted(GSignalInvocationHint* /*hint*/, guint /*count*/, const GValue* /*values*/, gpointer /*unused*/) {
    paintedSinceMap = true;
    return TRUE;
}

gboolean resized(GSignalInvocationHint* /*hint*/, guint /*count*/, const GValue* /*values*/, gpointer /*unused*/) {
    const gint64 now = g_get_monotonic_time();
    if (paintedSinceMap && now - lastAsked >= kHeldUpTime && now - lastWritten >= kHeldUpInterval) {
        writeMapNow();
    }
    return TRUE;
}

/// Only once the program has nothing else to do have its widgets reached the places where they will be drawn.
gboolean scheduleMap(gpointer /*unused*/) {
    lastAsked = g_get_monotonic_time();
    if (!writing) {
        writing = true;
        g_idle_add_full(G_PRIORITY_LOW, writeMap, nullptr, nullptr);
    }
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint* /*argc*/, gchar*** /*argv*/) {
    if (const char* file = std::getenv("VORN_WIDGET_MAP")) {
        mapFile = file;
        g_timeout_add(20, scheduleMap, nullptr);
        g_type_class_ref(GTK_TYPE_CONTAINER);
        g_signal_add_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET), 0, painted, nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("check-resize", GTK_TYPE_CONTAINER), 0, resized, nullptr, nullptr);
    }
}
