#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/SlowHandshakes.h>

#include <gmock/gmock.h>

#include <algorithm>

namespace vorn::os::impl {
namespace {

using namespace std::chrono_literals;

TEST(SlowHandshakes, OnlyTheOldestBeyondTheCapAreClosedAndNoneThatIsYoung) {
    constexpr std::size_t kCap = peer::kMostSlowHandshakes;
    const Clock::TimePoint now = Clock::TimePoint() + 1h;
    /// Handshakes of these ages, in the order in which they are listed.
    const auto aged = [&](std::size_t count, Clock::Duration age, Clock::Duration step = 0ms) {
        std::vector<Clock::TimePoint> begun;
        for (std::size_t index = 0; index < count; ++index) {
            begun.push_back(now - age - step * static_cast<int>(index));
        }
        return begun;
    };
    const auto joined = [](std::vector<Clock::TimePoint> first, const std::vector<Clock::TimePoint>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    std::vector<Clock::TimePoint> twoOldest = aged(kCap + 2, 2s);
    twoOldest[5] -= 10s;
    twoOldest[20] -= 9s;

    const struct {
        const char* what;
        std::vector<Clock::TimePoint> begun;
        std::vector<std::size_t> closed;
        std::optional<Clock::Duration> nextIn;
    } cases[] = {
        {"none", {}, {}, std::nullopt},
        {"a burst of young ones", aged(1000, 900ms), {}, 100ms},
        {"as many slow ones as the cap", joined(aged(kCap, 5s), aged(10, 300ms)), {}, 700ms},
        {"one slow one too many", aged(kCap + 1, 1s, 10ms), {kCap}, std::nullopt},
        {"the two that have waited longest", twoOldest, {5, 20}, std::nullopt},
        {"young ones beside many slow ones",
         joined(aged(10, 999ms), aged(kCap + 3, 3s, 1ms)),
         {10 + kCap, 10 + kCap + 1, 10 + kCap + 2},
         1ms},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::vector<std::size_t> closed = slowHandshakesToClose(each.begun, now);
        std::ranges::sort(closed);
        EXPECT_EQ(closed, each.closed);
        const std::optional<Clock::TimePoint> next = nextSlowHandshake(each.begun, now);
        EXPECT_EQ(next ? std::optional(*next - now) : std::nullopt, each.nextIn);
    }
}

} // namespace
} // namespace vorn::os::impl
