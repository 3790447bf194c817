// What tests need of an X display beyond xdotool:
//
//   x11_tool shot FILE [WINDOW-ID]   saves what a window, or the whole screen, shows as a PNG file
//   x11_tool close WINDOW-ID         asks a window to close, as a window manager would
//   x11_tool destroy WINDOW-ID       destroys a window, as another program on the display may
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int shoot(const char* file, GdkWindow* window) {
    gint width = 0;
    gint height = 0;
    gdk_drawable_get_size(window, &width, &height);
    GdkPixbuf* image = gdk_pixbuf_get_from_drawable(nullptr, window, nullptr, 0, 0, 0, 0, width, height);
    GError* error = nullptr;
    if (image == nullptr || gdk_pixbuf_save(image, file, "png", &error, nullptr) == FALSE) {
        std::fprintf(stderr, "x11_tool: %s\n", error != nullptr ? error->message : "cannot read the window");
        return 1;
    }
    return 0;
}

int close(Window window) {
    Display* display = gdk_x11_get_default_xdisplay();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int destroy(Window window) {
    Display* display = gdk_x11_get_default_xdisplay();
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || gtk_init_check(&argc, &argv) == FALSE) {
        std::fputs("usage: x11_tool shot FILE [WINDOW-ID] | close|destroy WINDOW-ID, with a display\n", stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "shot") {
        return shoot(argv[2], argc > 3 ? gdk_window_foreign_new(std::strtoul(argv[3], nullptr, 0))
                                       : gdk_get_default_root_window());
    }
    if (command == "close") {
        return close(std::strtoul(argv[2], nullptr, 0));
    }
    if (command == "destroy") {
        return destroy(std::strtoul(argv[2], nullptr, 0));
    }
    return 2;
}
