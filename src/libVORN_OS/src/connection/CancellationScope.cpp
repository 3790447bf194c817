#include <vorn/os/impl/CancellationScope.h>

#include <vorn/os/impl/ThreadImpl.h>

#include <utility>

namespace vorn::os::impl {
namespace {

thread_local const CancellationScope* innermost = nullptr;

} // namespace

/// Requests a stop at a deadline, unless it is destroyed first.
class CancellationScope::Timer final : public ThreadImpl {
public:
    Timer(Clock::TimePoint deadline, std::stop_source& target) : deadline(deadline), target(target) {}
    ~Timer() override {
        calledOff.request_stop();
        join();
    }

    void run() override {
        Clock::system().sleepUntil(deadline, calledOff.get_token());
        if (!calledOff.stop_requested()) {
            target.request_stop();
        }
    }

private:
    const Clock::TimePoint deadline;
    std::stop_source& target;
    std::stop_source calledOff;
};

CancellationScope::CancellationScope(const std::stop_token& trigger) : outer(std::exchange(innermost, this)) {
    inherit();
    link.emplace(trigger, [this] { source.request_stop(); });
}

CancellationScope::CancellationScope(Clock::TimePoint deadline)
    : outer(std::exchange(innermost, this)), timer(std::make_unique<Timer>(deadline, source)) {
    inherit();
    if (!timer->start()) {
        source.request_stop();
    }
}

/// A shorter wait inside a longer one must not outlast it.
void CancellationScope::inherit() {
    if (outer != nullptr) {
        inherited.emplace(outer->source.get_token(), [this] { source.request_stop(); });
    }
}

CancellationScope::~CancellationScope() { innermost = outer; }

std::stop_token CancellationScope::current() {
    return innermost != nullptr ? innermost->source.get_token() : std::stop_token();
}

} // namespace vorn::os::impl
