#pragma once

#include "support/ChildProcess.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

/// An X display of its own, with a screen of 1366×768 at `dpi` dots per inch, for the programs that a test starts.
class Display {
public:
    explicit Display(int dpi = 96);

    /// Such as ":3"; empty when the server did not start.
    const std::string& name() const { return display; }

private:
    std::optional<ChildProcess> server;
    std::string display;
};

/// A widget as a program showed it at one moment.
struct Widget {
    std::string kind;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool sensitive = false;
    /// Its name, or else its title, label or text; "ROW COLUMN" for a cell of a table.
    std::string key;
};

/// A program with windows, driven as a user would: with the mouse and the keyboard. Each wait gives up after
/// `kDeadline`, and then fails the test. For one thread.
class WindowProgram {
public:
    WindowProgram(const std::vector<std::string>& command, const std::string& folder, const Display& display);

    const ChildProcess& process() const { return program; }

    /// What the program shows now.
    std::vector<Widget> widgets() const;
    /// Waits until a widget with that key is shown, and sensitive when asked to be.
    std::optional<Widget> waitFor(std::string_view key, bool sensitive = false) const;
    /// Waits until a widget with that key is shown insensitive.
    std::optional<Widget> waitForInsensitive(std::string_view key) const;
    [[nodiscard]] bool waitUntilGone(std::string_view key) const;

    /// Waits until the widget can be used, and clicks its middle.
    [[nodiscard]] bool click(std::string_view key);
    /// Waits until the widget is shown, and rests the pointer on its middle.
    [[nodiscard]] bool hover(std::string_view key);
    /// Waits until a widget whose key holds that text is shown.
    std::optional<Widget> waitForText(std::string_view text) const;
    /// Waits until the dialog that shows the text is up, presses its button, and waits until it has gone.
    [[nodiscard]] bool answer(std::string_view text, std::string_view button = "gtk-ok");
    /// Waits until a cell of a table, by its row and its column's title, shows that text.
    [[nodiscard]] bool waitForCell(int row, std::string_view column, std::string_view text) const;
    /// Clicks a cell of a table by its row and its column's title.
    [[nodiscard]] bool clickCell(int row, std::string_view column);
    /// Changes the text of a cell, as if edited by hand.
    [[nodiscard]] bool editCell(int row, std::string_view column, std::string_view text);
    /// Replaces the text of an entry and presses Enter in it.
    [[nodiscard]] bool enter(std::string_view key, std::string_view text);
    /// Chooses a file through the dialog of a file chooser button.
    [[nodiscard]] bool chooseFile(std::string_view chooser, const std::string& path);

    void type(std::string_view text) const;
    /// Such as "Return" or "ctrl+a".
    void press(std::string_view keys) const;
    /// Asks the window with that title to close, as a window manager would.
    [[nodiscard]] bool close(std::string_view title) const;
    /// Destroys the window with that title from outside the program, as another program on the display may.
    [[nodiscard]] bool destroy(std::string_view title) const;
    /// Saves what the window with that title shows, as a PNG file.
    [[nodiscard]] bool screenshot(std::string_view title, const std::string& file) const;

    /// The texts that are shown cut short, or ellipsized, and stay so until the deadline.
    std::vector<std::string> clippedTexts() const;

    /// Lines on standard error that GTK or GLib wrote to warn.
    std::vector<std::string> toolkitComplaints() const;

private:
    /// The map's lines of this kind tell what a cell of text shows, rather than where a widget is.
    static constexpr std::string_view kCellText = "text";

    /// Every line of the map, those of cells' texts too.
    std::vector<Widget> mapLines() const;
    std::optional<Widget> waitForWidget(const std::function<bool(const Widget&)>& wanted,
                                        const std::string& description) const;
    bool xdotool(std::vector<std::string> words) const;
    std::optional<std::string> windowId(std::string_view title) const;

    std::string display;
    std::string mapFile;
    ChildProcess program;
};

} // namespace vorn::test
