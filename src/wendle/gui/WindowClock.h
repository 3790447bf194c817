#pragma once

#include <vorn/os/Clock.h>

#include <gtk/gtk.h>

#include <vector>

namespace vorn::wendle::gui {

/// The clock that the downloader waits on while the windows are open, and its waits are always on a board. During one
/// the windows are painted again, resized and closed as the display asks, and nothing else of theirs runs: no timer, no
/// idle, and the user's input only as `HeldInput` says. For the thread of the main loop, once GTK has been started.
class WindowClock final : public os::Clock {
public:
    explicit WindowClock(os::Clock& base = os::Clock::system()) : base(base) {}
    ~WindowClock() override;
    WindowClock(const WindowClock&) = delete;
    WindowClock& operator=(const WindowClock&) = delete;

    TimePoint now() const override { return base.now(); }
    /// Also returns when `stop` is requested, which a close may do, within `kLookInterval`.
    void sleepUntil(TimePoint deadline, const std::stop_token& stop) override;

    /// Handles what the display has sent, then runs the resizes and the repaints that wait. Input reaches the widgets,
    /// where an insensitive one ignores it, unless a `HeldInput` lives.
    void keepPainting();

    /// While one lives, the user's input that arrives during a wait is kept back, and handed to the main loop in its
    /// order when the last one ends, as if the window had not looked meanwhile. A close is still taken at once.
    class HeldInput {
    public:
        explicit HeldInput(WindowClock& clock) : clock(clock) { ++clock.holders; }
        ~HeldInput() { clock.release(); }
        HeldInput(const HeldInput&) = delete;
        HeldInput& operator=(const HeldInput&) = delete;

    private:
        WindowClock& clock;
    };

    /// How often a wait looks at the display: a window that is uncovered is painted again before anyone sees it wait.
    static constexpr Duration kLookInterval = std::chrono::milliseconds(10);

private:
    void release();

    os::Clock& base;
    int holders = 0;
    std::vector<GdkEvent*> held;
    TimePoint nextLook{};
    /// Set while the display's events are handled, so that a wait that one of them started does not look again.
    bool looking = false;
};

} // namespace vorn::wendle::gui
