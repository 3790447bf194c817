/*
 * Runs a GTK program on a private Xvfb display and drives it from outside the process. What the
 * program shows comes back through a map file whose path it gets in its environment: the file is
 * parsed afresh for each look, and the waits repeat that look through eventually(). Input goes the
 * other way, through xdotool processes on the same display, aimed at the coordinates that the map
 * gives. Actions on a widget therefore wait for it to be mapped before they send anything. A
 * WindowProgram copies only the name of its Display, so the Display has to stay alive as long as
 * the program does.
 */
#include "Screen.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorn::test {
namespace {

// Without a newline, find() gives npos and the whole text comes back.
std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

Display::Display(int dpi) {
    // The server prints the number of the display that it found free once it takes connections. Its keymap compiler
    // fails now and then when many servers start at once, and the server then ends at once: that is worth a retry.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts && display.empty(); ++attempt) {
        // emplace() destroys the server of a failed attempt before it starts the next. With
        // -noreset the server keeps its state when its last client leaves, so programs and short
        // xdotool runs can come and go.
        server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1366x768x24", "-dpi",
                                                std::to_string(dpi), "-nolisten", "tcp", "-noreset"});
        if (server->waitForOutput("\n")) {
            // The output "99\n" gives the name ":99".
            display = ":" + firstLineOf(server->output());
        }
    }
    // This failure does not end the test: the constructor returns, and name() stays empty.
    if (display.empty()) {
        ADD_FAILURE() << "Xvfb did not start: " << server->errors();
    }
}

// Inside the initializers, `display` means the parameter, not the member that takes its name.
// Members are initialized in the order of their declaration, so `mapFile` has to stay declared
// before `program`, whose environment holds it. HOME and the empty GTK2_RC_FILES keep the settings
// of the user who runs the tests out of the program.
WindowProgram::WindowProgram(const std::vector<std::string>& command, const std::string& folder, const Display& display)
    : display(display.name()),
      mapFile(folder + "/.widgets"),
      program(command, {.environment = {{"DISPLAY", display.name()},
                                        {"GTK_MODULES", VORN_WIDGET_MAP_MODULE},
                                        {"VORN_WIDGET_MAP", mapFile},
                                        {"NO_AT_BRIDGE", "1"},
                                        {"GTK2_RC_FILES", "/dev/null"},
                                        {"HOME", folder},
                                        {"LSAN_OPTIONS", "suppressions=" VORN_TOOLKIT_DIR "/toolkit.supp"},
                                        {"TSAN_OPTIONS", "suppressions=" VORN_TOOLKIT_DIR "/toolkit-races.supp"}},
                        .folder = folder}) {}

// Leaves out the lines that tell a cell's text, so that a wait for a widget cannot match one and
// click at its coordinates.
std::vector<Widget> WindowProgram::widgets() const {
    std::vector<Widget> found = mapLines();
    std::erase_if(found, [](const Widget& widget) { return widget.kind == kCellText; });
    return found;
}

// Reads one widget per line: kind, x, y, width, height, sensitivity as 0 or 1, and then the key.
// "GtkButton 10 20 80 30 1 Connect" is a sensitive widget at (10, 20) with the key "Connect". A
// file that does not exist yet gives an empty list, so a wait may begin before the program has
// written its map.
std::vector<Widget> WindowProgram::mapLines() const {
    std::vector<Widget> found;
    std::ifstream file(mapFile);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Widget& widget = found.emplace_back();
        fields >> widget.kind >> widget.x >> widget.y >> widget.width >> widget.height >> widget.sensitive;
        // Skips the one space before the key, which may hold spaces itself and so takes the rest
        // of the line.
        fields.get();
        std::getline(fields, widget.key);
    }
    return found;
}

// Row 2, column "Status" and text "RUNNING" look for the key "2 Status: RUNNING". The whole key
// has to match, so a part of the cell's text is not enough.
bool WindowProgram::waitForCell(int row, std::string_view column, std::string_view text) const {
    const std::string key = std::to_string(row) + ' ' + std::string(column) + ": " + std::string(text);
    const bool shown = eventually([&] {
        return std::ranges::any_of(mapLines(),
                                   [&](const Widget& line) { return line.kind == kCellText && line.key == key; });
    });
    EXPECT_TRUE(shown) << "no cell \"" << key << "\"";
    return shown;
}

// The basis of the waits for one widget: polls until `wanted` accepts a widget that has a width.
// It also stops as soon as the program has ended, so that a crash does not cost the whole
// deadline. Both ends without a match fail the test under `description` and give nullopt.
std::optional<Widget> WindowProgram::waitForWidget(const std::function<bool(const Widget&)>& wanted,
                                                   const std::string& description) const {
    std::optional<Widget> found;
    const bool shown = eventually([&] {
        for (const Widget& widget : widgets()) {
            if (widget.width > 0 && wanted(widget)) {
                found = widget; // the last is on top
            }
        }
        // True here can also mean that the program has ended, which is why `found` is tested again
        // below.
        return found.has_value() || !program.isRunning();
    });
    if (!shown || !found) {
        ADD_FAILURE() << "no " << description;
    }
    return found;
}

std::optional<Widget> WindowProgram::waitFor(std::string_view key, bool sensitive) const {
    // Without `sensitive`, a widget matches in either state; waitForInsensitive() is the one that
    // insists on an insensitive widget.
    return waitForWidget([&](const Widget& widget) { return widget.key == key && (widget.sensitive || !sensitive); },
                         std::string(sensitive ? "sensitive " : "") + "widget \"" + std::string(key) + "\"");
}

std::optional<Widget> WindowProgram::waitForInsensitive(std::string_view key) const {
    return waitForWidget([&](const Widget& widget) { return widget.key == key && !widget.sensitive; },
                         "insensitive widget \"" + std::string(key) + "\"");
}

std::optional<Widget> WindowProgram::waitForText(std::string_view text) const {
    return waitForWidget([&](const Widget& widget) { return widget.key.find(text) != std::string::npos; },
                         "widget that shows \"" + std::string(text) + "\"");
}

bool WindowProgram::waitUntilGone(std::string_view key) const {
    const bool gone = eventually([&] {
        const std::vector<Widget> shown = widgets();
        return std::ranges::none_of(shown, [&](const Widget& widget) { return widget.key == key; });
    });
    EXPECT_TRUE(gone) << "\"" << key << "\" is still shown";
    return gone;
}

// Runs one xdotool command to its end and fails the test when its status is not 0. That is why
// type() and press() can drop the result: the failure is already recorded.
bool WindowProgram::xdotool(std::vector<std::string> words) const {
    words.insert(words.begin(), "xdotool");
    const Finished run = runProgram(words, {.environment = {{"DISPLAY", display}}});
    EXPECT_EQ(run.status, 0) << words[1] << ": " << run.errors;
    return run.status == 0;
}

// A widget at x 100 with a width of 80 is clicked at x 140. The coordinates are those of the
// screen, not of a window, and --sync holds the click back until the pointer has arrived.
bool WindowProgram::click(std::string_view key) {
    const std::optional<Widget> widget = waitFor(key, true);
    return widget && xdotool({"mousemove", "--sync", std::to_string(widget->x + widget->width / 2),
                              std::to_string(widget->y + widget->height / 2), "click", "1"});
}

bool WindowProgram::hover(std::string_view key) {
    const std::optional<Widget> widget = waitFor(key);
    return widget && xdotool({"mousemove", "--sync", std::to_string(widget->x + widget->width / 2),
                              std::to_string(widget->y + widget->height / 2)});
}

bool WindowProgram::answer(std::string_view text, std::string_view button) {
    return waitFor(text) && click(button) && waitUntilGone(text);
}

// Cells are mapped under their row and column title, such as "2 Address".
bool WindowProgram::clickCell(int row, std::string_view column) {
    return click(std::to_string(row) + " " + std::string(column));
}

// Ctrl+A selects the old text so that the typing replaces it, and the last Return ends the edit.
// True means that the cell was clicked, not that the program took the text: waitForCell() can tell
// that.
bool WindowProgram::editCell(int row, std::string_view column, std::string_view text) {
    // The first click puts the cursor on the row, and Enter then edits the cell under it.
    if (!clickCell(row, column)) {
        return false;
    }
    press("Return");
    press("ctrl+a");
    type(text);
    press("Return");
    return true;
}

bool WindowProgram::enter(std::string_view key, std::string_view text) {
    if (!click(key)) {
        return false;
    }
    press("ctrl+a");
    type(text);
    press("Return");
    return true;
}

bool WindowProgram::chooseFile(std::string_view chooser, const std::string& path) {
    std::optional<std::string> dialog;
    // The window has to exist before it can be given the focus, and its id is kept from the poll
    // that found it.
    if (!click(chooser) || !eventually([&] { return (dialog = windowId("Pick a File")).has_value(); })) {
        return false;
    }
    // Without a window manager, the keyboard goes where the pointer is unless a window takes it.
    if (!xdotool({"windowfocus", "--sync", *dialog})) {
        return false;
    }
    // The dialog keeps showing its location field once it has been asked to.
    const auto location = [this]() -> std::optional<Widget> {
        for (const Widget& widget : widgets()) {
            if (widget.kind == "GtkFileChooserEntry") {
                return widget;
            }
        }
        return std::nullopt;
    };
    // Waits for the dialog's button to be mapped, so that the look for a location field below does
    // not come before the dialog's contents.
    if (!waitFor("gtk-open")) {
        return false;
    }
    if (!location()) {
        press("ctrl+l");
    }
    std::optional<Widget> field;
    if (!eventually([&] { return (field = location()).has_value(); })) {
        ADD_FAILURE() << "the file chooser shows no location";
        return false;
    }
    if (!xdotool({"mousemove", "--sync", std::to_string(field->x + field->width / 2),
                  std::to_string(field->y + field->height / 2), "click", "1"})) {
        return false;
    }
    press("ctrl+a");
    type(path);
    // The path becomes the entry's key once every character has arrived. Return pressed earlier
    // could confirm a path that is cut short.
    if (!waitFor(path)) {
        return false;
    }
    press("Return");
    return eventually([&] { return !windowId("Pick a File"); });
}

void WindowProgram::type(std::string_view text) const { xdotool({"type", "--delay", "5", std::string(text)}); }

void WindowProgram::press(std::string_view keys) const { xdotool({"key", std::string(keys)}); }

// xdotool takes the name as a regular expression, and the anchors make it match the whole title:
// "Pick a File" does not find "Pick a File 2". When several windows match, the first one listed is
// taken. It calls runProgram() rather than xdotool(), because finding no window is an ordinary
// result while polling and must not fail the test.
std::optional<std::string> WindowProgram::windowId(std::string_view title) const {
    const Finished run = runProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + std::string(title) + "$"},
                                    {.environment = {{"DISPLAY", display}}});
    if (run.status != 0 || run.output.empty()) {
        return std::nullopt;
    }
    return firstLineOf(run.output);
}

// Looks for the window once, without waiting, so it has to be up already.
bool WindowProgram::close(std::string_view title) const {
    const std::optional<std::string> window = windowId(title);
    EXPECT_TRUE(window) << "no window \"" << title << "\"";
    return window && runProgram({VORN_X11_TOOL, "close", *window}, {.environment = {{"DISPLAY", display}}}).status == 0;
}

bool WindowProgram::destroy(std::string_view title) const {
    const std::optional<std::string> window = windowId(title);
    EXPECT_TRUE(window) << "no window \"" << title << "\"";
    return window &&
           runProgram({VORN_X11_TOOL, "destroy", *window}, {.environment = {{"DISPLAY", display}}}).status == 0;
}

// Unlike close() and destroy(), this records no failure for a missing window; only the result
// tells.
bool WindowProgram::screenshot(std::string_view title, const std::string& file) const {
    const std::optional<std::string> window = windowId(title);
    return window &&
           runProgram({VORN_X11_TOOL, "shot", file, *window}, {.environment = {{"DISPLAY", display}}}).status == 0;
}

std::vector<std::string> WindowProgram::clippedTexts() const {
    std::vector<std::string> clipped;
    // A text that has just changed is measured before its widget has grown to it, so only clipping that lasts counts.
    static_cast<void>(eventually([&] {
        // Each poll starts over, so the list returned is that of the last look alone. It comes
        // back early once nothing is clipped.
        clipped.clear();
        for (const Widget& widget : widgets()) {
            if (widget.kind == "clipped") {
                clipped.push_back(widget.key);
            }
        }
        return clipped.empty();
    }));
    return clipped;
}

std::vector<std::string> WindowProgram::toolkitComplaints() const {
    std::vector<std::string> complaints;
    std::istringstream errors(program.errors());
    for (std::string line; std::getline(errors, line);) {
        // GLib puts the log domain before the level, as in "Gtk-WARNING" or
        // "GLib-GObject-CRITICAL", hence the dash.
        if (line.find("-WARNING") != std::string::npos || line.find("-CRITICAL") != std::string::npos) {
            complaints.push_back(line);
        }
    }
    return complaints;
}

} // namespace vorn::test
