#include "WindowClock.h"

#include <algorithm>

namespace vorn::wendle::gui {
namespace {

/// What the display sends to have a window painted, placed or closed; the rest is the user's input.
bool isInput(GdkEventType type) {
    switch (type) {
    case GDK_EXPOSE:
    case GDK_NO_EXPOSE:
    case GDK_DAMAGE:
    case GDK_CONFIGURE:
    case GDK_MAP:
    case GDK_UNMAP:
    case GDK_VISIBILITY_NOTIFY:
    case GDK_WINDOW_STATE:
    case GDK_PROPERTY_NOTIFY:
    case GDK_SETTING:
    case GDK_DELETE:
    case GDK_DESTROY: return false;
    default: return true;
    }
}

} // namespace

WindowClock::~WindowClock() {
    for (GdkEvent* event : held) {
        gdk_event_free(event);
    }
}

void WindowClock::sleepUntil(TimePoint deadline, const std::stop_token& stop) {
    if (looking) {
        base.sleepUntil(deadline, stop);
        return;
    }
    for (TimePoint time = base.now(); time < deadline && !stop.stop_requested(); time = base.now()) {
        if (time >= nextLook) {
            keepPainting();
            nextLook = base.now() + kLookInterval;
            continue;
        }
        // Short slices, which a stop needs no other thread to end.
        base.sleepUntil(std::min(deadline, nextLook), {});
    }
}

void WindowClock::keepPainting() {
    if (looking) {
        return;
    }
    looking = true;
    while (GdkEvent* event = gdk_event_get()) {
        if (holders > 0 && isInput(event->type)) {
            held.push_back(event);
            continue;
        }
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    // What the main loop would do next for the windows, at its priorities for resizing and redrawing.
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(window->data))) {
            gtk_container_check_resize(GTK_CONTAINER(window->data));
        }
    }
    g_list_free(windows);
    gdk_window_process_all_updates();
    gdk_display_flush(gdk_display_get_default());
    looking = false;
}

void WindowClock::release() {
    if (--holders > 0) {
        return;
    }
    for (GdkEvent* event : held) {
        gdk_event_put(event);
        gdk_event_free(event);
    }
    held.clear();
}

} // namespace vorn::wendle::gui
