#include "WindowMode.h"

#include "MainWindow.h"

#include <cstdio>

namespace vorn::wendle {

int runWindowMode(Downloader& downloader) {
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        std::puts("ERROR: cannot open the display");
        return 1;
    }
    gui::MainWindow window(downloader, "config.txt");
    window.run();
    return 0;
}

} // namespace vorn::wendle
